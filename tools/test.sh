#!/usr/bin/env bash
# Sets up, builds and runs every test: first the Release build with its CTest
# suite (unit tests, tests against the built Morvane.vst3 and its tools, the
# editor under Xvfb), then the sanitizer runs (unit and concurrency tests, the
# state fuzzer, the validation of the built bundle). MORVANE_QUICK=1 leaves the
# sanitizer runs out. What a program leaves running is named in a warning and
# ended (tools/owned.sh).
set -euo pipefail

usage()
{
    cat <<'USAGE'
usage: bash tools/test.sh

Installs the Debian packages the build needs (apt-get, only what is missing),
then, stopping at the first failure:
  1. builds everything in Release (build/, with the benchmarks) and runs the
     CTest suite: unit tests, tests against the built Morvane.vst3 and its
     tools, the editor under an X server of its own (Xvfb)   about 7 minutes
  2. the sanitizer runs: tools/sanitizers.sh, then tools/sanitizers-host.sh
     (each builds in its own folder)                          about 25 minutes
Whatever a program of a step leaves running is named in a warning and ended;
on Ctrl-C or failure, everything the command started is ended too.

Environment: MORVANE_QUICK=1 (step 1 only), MORVANE_BUILD_DIR (default: build,
under the repository), MORVANE_JOBS (parallel jobs, default: all cores).
USAGE
}

case ${1:-} in
    "") ;;
    -h|--help) usage; exit 0 ;;
    *) echo "test.sh: unknown argument \"$1\"" >&2; usage >&2; exit 2 ;;
esac

cd "$(dirname "$0")/.."

bash tools/setup.sh
source tools/owned.sh
source tools/xvfb.sh

jobs=${MORVANE_JOBS:-$(nproc)}
build=${MORVANE_BUILD_DIR:-build}

owned cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_BENCHMARKS=ON >/dev/null
owned cmake --build "$build" -j"$jobs"
owned ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 900

if [ "${MORVANE_QUICK:-0}" != 1 ]; then
    owned bash tools/sanitizers.sh
    owned bash tools/sanitizers-host.sh
fi

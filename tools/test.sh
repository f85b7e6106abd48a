#!/usr/bin/env bash
# Sets up, builds and runs every test: the sanitizer runs (unit and concurrency
# tests, the state fuzzer, the validation of the built bundle), then the Release
# build with its CTest suite (unit tests, tests against the built Morvane.vst3,
# the editor under Xvfb). MORVANE_QUICK=1 leaves the sanitizer runs out.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
source tools/xvfb.sh

jobs=$(nproc)
build=${MORVANE_BUILD_DIR:-build}

if [ "${MORVANE_QUICK:-0}" != 1 ]; then
    bash tools/sanitizers.sh
    bash tools/sanitizers-host.sh
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 900

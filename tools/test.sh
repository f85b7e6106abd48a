#!/usr/bin/env bash
# Sets up, builds and runs every test: the Release build with its CTest suite
# (unit tests, tests against the built Morvane.vst3, the editor under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
source tools/xvfb.sh

jobs=$(nproc)
build=${MORVANE_BUILD_DIR:-build}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 900

#!/usr/bin/env bash
# Sanitizer runs, each in its own build directory under the repository root:
#   asan  build-asan  every CTest "unit" test under AddressSanitizer and
#                     UndefinedBehaviorSanitizer (gcc)
#   tsan  build-tsan  the "concurrency" tests (targets of morvane_concurrency_tests)
#                     under ThreadSanitizer (gcc)
#   fuzz  build-fuzz  the saved-state fuzzer for a bounded time from the committed
#                     corpus, under AddressSanitizer and UndefinedBehaviorSanitizer
#                     (clang, libFuzzer); inputs it finds stay in build-fuzz/corpus
# Fails on any failing test, any sanitizer report and any fuzzer finding.
# What a program leaves running is named in a warning and ended (tools/owned.sh).
#
# Usage: tools/sanitizers.sh [asan] [tsan] [fuzz]      (no argument: all three)
# Environment: MORVANE_JOBS (default: all cores), MORVANE_FUZZ_SECONDS (default 60).
set -euo pipefail

usage()
{
    cat <<'USAGE'
usage: bash tools/sanitizers.sh [asan] [tsan] [fuzz]      (no argument: all three)

  asan  every CTest "unit" test under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)
  tsan  the concurrency tests under ThreadSanitizer (build-tsan)
  fuzz  the saved-state fuzzer for a bounded time (build-fuzz, clang)

Environment: MORVANE_JOBS (default: all cores), MORVANE_FUZZ_SECONDS (default 60).
USAGE
}

stages=("$@")
((${#stages[@]})) || stages=(asan tsan fuzz)

# Every name before any stage runs: a typo must not cost a whole stage first.
for s in "${stages[@]}"; do
    case $s in
        asan|tsan|fuzz) ;;
        -h|--help) usage; exit 0 ;;
        *) echo "sanitizers: unknown stage \"$s\"" >&2; usage >&2; exit 2 ;;
    esac
done

cd "$(dirname "$0")/.."
source tools/owned.sh

jobs=${MORVANE_JOBS:-$(nproc)}
fuzz_seconds=${MORVANE_FUZZ_SECONDS:-60}

common=(-DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_BENCHMARKS=OFF)

# Sanitizer reports end the process with a failure, with a stack to read.
export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

stage() { echo "== sanitizers: $* ($(date +%T))"; }

run_asan()
{
    stage "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    source tools/xvfb.sh # the editor's unit tests
    owned cmake -S . -B build-asan "${common[@]}" -DMORVANE_SANITIZE=address >/dev/null
    owned cmake --build build-asan -j"$jobs"
    owned ctest --test-dir build-asan -L unit --output-on-failure -j"$jobs" --timeout 900
}

run_tsan()
{
    stage "concurrency tests under ThreadSanitizer"
    owned cmake -S . -B build-tsan "${common[@]}" -DMORVANE_SANITIZE=thread >/dev/null
    owned cmake --build build-tsan --target morvane_concurrency_tests -j"$jobs"
    owned ctest --test-dir build-tsan -L concurrency --output-on-failure -j"$jobs" --timeout 900
}

run_fuzz()
{
    stage "saved-state fuzzer for ${fuzz_seconds} s"
    owned cmake -S . -B build-fuzz "${common[@]}" -DMORVANE_SANITIZE=address -DMORVANE_FUZZ=ON \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    owned cmake --build build-fuzz --target morvane_state_fuzzer -j"$jobs"

    local findings=build-fuzz/findings
    rm -rf "$findings"
    mkdir -p build-fuzz/corpus "$findings"

    # New inputs go to the first folder; the committed corpus is only read.
    local status=0
    owned build-fuzz/tests/fuzz/morvane_state_fuzzer \
        -max_total_time="$fuzz_seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -dict=tests/fuzz/state.dict -artifact_prefix="$findings/" \
        build-fuzz/corpus tests/fuzz/corpus 2>build-fuzz/fuzz.log || status=$?

    grep -E "^(Done|stat::number_of_executed_units|stat::new_units_added)" build-fuzz/fuzz.log || true

    if ((status != 0)) || [ -n "$(ls -A "$findings")" ]; then
        tail -n 60 build-fuzz/fuzz.log
        echo "sanitizers: the fuzzer found inputs that fail (exit $status): $(ls "$findings")" >&2
        echo "sanitizers: add each one to tests/fuzz/corpus once it is fixed" >&2
        return 1
    fi
}

for s in "${stages[@]}"; do
    "run_$s"
done

stage "all clean"

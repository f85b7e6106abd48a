#!/usr/bin/env bash
# morvane_validate (the built plug-in driven as hosts drive it) under the
# sanitizers, each in its own build directory under the repository root:
#   asan  build-asan-host  AddressSanitizer with UndefinedBehaviorSanitizer
#   tsan  build-tsan-host  ThreadSanitizer
# Both build the plug-in and the program with the sanitizer, run the program's
# quick validation (the editor under Xvfb) and fail on any failure and on any
# sanitizer report. What a program leaves running is named in a warning and
# ended (tools/owned.sh).
#
# Usage: tools/sanitizers-host.sh [asan] [tsan]        (no argument: both)
# Environment: MORVANE_JOBS (default: all cores), MORVANE_VALIDATE_ARGS (extra
# arguments, e.g. "--seed 7"), MORVANE_CCACHE_DIR (compiler cache used when
# ccache is installed; default ~/.cache/morvane-ccache).
set -euo pipefail

usage()
{
    cat <<'USAGE'
usage: bash tools/sanitizers-host.sh [asan] [tsan]        (no argument: both)

Builds the plug-in and morvane_validate with a sanitizer and runs its quick
validation (the editor under Xvfb), failing on any sanitizer report:
  asan  AddressSanitizer with UndefinedBehaviorSanitizer (build-asan-host)
  tsan  ThreadSanitizer (build-tsan-host)

Environment: MORVANE_JOBS (default: all cores), MORVANE_VALIDATE_ARGS (extra
arguments, e.g. "--seed 7"), MORVANE_CCACHE_DIR (compiler cache used when
ccache is installed; default ~/.cache/morvane-ccache).
USAGE
}

stages=("$@")
((${#stages[@]})) || stages=(asan tsan)

# Every name before any stage runs: a typo must not cost a whole stage first.
for s in "${stages[@]}"; do
    case $s in
        asan|tsan) ;;
        -h|--help) usage; exit 0 ;;
        *) echo "sanitizers-host: unknown stage \"$s\"" >&2; usage >&2; exit 2 ;;
    esac
done

cd "$(dirname "$0")/.."

jobs=${MORVANE_JOBS:-$(nproc)}
read -r -a extra_args <<< "${MORVANE_VALIDATE_ARGS:-}"

common=(-DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCHMARKS=OFF)

# A compiler cache outside the tree lets a repeat run (also from a fresh clone
# elsewhere: paths are hashed relative to the tree) skip the JUCE modules.
if command -v ccache >/dev/null; then
    export CCACHE_DIR=${MORVANE_CCACHE_DIR:-$HOME/.cache/morvane-ccache}
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
    common+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Every report ends the program with a failure and a stack to read; leaks are
# looked for at exit. The program and the plug-in it loads each hold their own
# copy of JUCE (and the program one of the plug-in's sources): the same globals
# twice, of the same size, which is no violation; level 1 still reports two
# of different sizes.
export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1:detect_leaks=1:detect_odr_violation=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

source tools/owned.sh
source tools/xvfb.sh # the editor is opened and closed while audio plays

stage() { echo "== sanitizers-host: $* ($(date +%T))"; }

# Runs the quick validation; a sanitizer report fails it even if the program
# still exited with success.
validate()
{
    local build=$1 log=$1/validate.log status=0
    shift
    owned "$@" "$build/tools/validate/morvane_validate" --quick "${extra_args[@]}" 2>&1 | tee "$log" || status=$?

    if grep -qE "^(==[0-9]+==ERROR|WARNING: ThreadSanitizer|SUMMARY: (Address|Thread|UndefinedBehavior|Leak)Sanitizer)|runtime error:" "$log"; then
        echo "sanitizers-host: sanitizer reports in $log" >&2
        return 1
    fi

    return "$status"
}

run_asan()
{
    stage "morvane_validate under AddressSanitizer and UndefinedBehaviorSanitizer"
    owned cmake -S . -B build-asan-host "${common[@]}" -DMORVANE_SANITIZE=address >/dev/null
    owned cmake --build build-asan-host --target morvane_validate -j"$jobs"
    validate build-asan-host
}

run_tsan()
{
    stage "morvane_validate under ThreadSanitizer"
    owned cmake -S . -B build-tsan-host "${common[@]}" -DMORVANE_SANITIZE=thread >/dev/null
    owned cmake --build build-tsan-host --target morvane_validate -j"$jobs"
    # ThreadSanitizer needs the address layout it was built for: no randomisation.
    validate build-tsan-host setarch "$(uname -m)" -R
}

for s in "${stages[@]}"; do
    "run_$s"
done

stage "done"

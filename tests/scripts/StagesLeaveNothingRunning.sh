#!/usr/bin/env bash
# Runs a stage of tools/sanitizers.sh (tsan: configure, build, run the tests)
# with cmake doing nothing and ctest a program that leaves a process running
# (program_leaving_a_process/ctest). Passes when, for each case, the script
# exits as the program did and names the process in a warning, or dies of the
# Ctrl-C that interrupted it, and that process has been ended either way.
set -euo pipefail

root=$1
work=$(mktemp -d)
trap 'xargs -r kill -KILL <"$work/leftovers" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/bin"
touch "$work/leftovers"
printf '#!/bin/sh\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"
ln -s "$(cd "$(dirname "$0")" && pwd)/program_leaving_a_process/ctest" "$work/bin/ctest"

failures=0

# what the program leaves (see the program), its exit code or "interrupt",
# the script's expected exit code
check()
{
    local leftover=$1 code=$2 expected=$3 status=0 problems=() pid_file=$work/pid
    rm -f "$pid_file"

    if [ "$code" = interrupt ]; then
        # Ctrl-C: SIGINT to the script's process group, the plain leftover's.
        (until [ -s "$pid_file" ]; do sleep 0.05; done
         kill -INT -- "-$(($(ps -o pgid= -p "$(cat "$pid_file")")))") &
        code=wait
    fi

    LEFTOVER=$leftover EXIT_CODE=$code LEFTOVER_PID_FILE=$pid_file PATH="$work/bin:$PATH" \
        setsid bash "$root/tools/sanitizers.sh" tsan >"$work/out" 2>"$work/err" </dev/null || status=$?
    wait

    local pid
    pid=$(cat "$pid_file")
    echo "$pid" >>"$work/leftovers"

    ((status == expected)) || problems+=("exit $status, not $expected")
    ! kill -0 "$pid" 2>/dev/null || problems+=("process $pid still running")
    [ "$expected" = 130 ] || grep -q "^warning: process $pid (" "$work/err" || problems+=("no warning naming process $pid")

    if ((${#problems[@]})); then
        echo "FAIL: $leftover leftover, program $2: ${problems[*]}"
        sed 's/^/  stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok: $leftover leftover, program $2"
    fi
}

check plain 0 0
check hidden 3 3
check plain interrupt 130

((failures == 0))

#!/usr/bin/env bash
# Runs each script of tools/ with --help or a wrong argument, with every
# command that would install, build, test or start something replaced by one
# that only notes that it was called, and a home folder of its own. Passes
# when each exits as it should, with its usage on the right stream and the
# other silent, and nothing was called or created.
set -euo pipefail

root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/home"

for command in apt-get sudo dpkg-query cc cmake ctest Xvfb xdpyinfo xsettingsd dump_xsettings setarch; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\n' "$command" "$work" >"$work/bin/$command"
    chmod +x "$work/bin/$command"
done

failures=0

# expected exit code, stream that carries the usage (out or err), script, arguments...
check()
{
    local code=$1 stream=$2 script=$3 status=0 problems=()
    shift 3
    rm -f "$work/called" "$work/out" "$work/err"

    (cd "$work/home" && HOME="$work/home" PATH="$work/bin:$PATH" MORVANE_BUILD_DIR="$work/build" \
        bash "$root/tools/$script" "$@" >"$work/out" 2>"$work/err" </dev/null) || status=$?

    local quiet=err
    [ "$stream" = out ] || quiet=out

    ((status == code)) || problems+=("exit $status, not $code")
    grep -q "^usage: " "$work/$stream" || problems+=("no usage on std$stream")
    [ ! -s "$work/$quiet" ] || problems+=("std$quiet is not empty")
    [ ! -e "$work/called" ] || problems+=("called: $(tr '\n' ';' <"$work/called")")
    [ -z "$(ls -A "$work/home")" ] || problems+=("created in its home or folder: $(ls -A "$work/home")")
    [ ! -e "$work/build" ] || problems+=("created its build folder")

    if ((${#problems[@]})); then
        echo "FAIL: tools/$script $*: ${problems[*]}"
        sed 's/^/  stdout: /' "$work/out"
        sed 's/^/  stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok: tools/$script $*"
    fi

    rm -rf "${work:?}/home" "$work/build"
    mkdir "$work/home"
}

check 0 out run.sh --help
check 0 out run.sh --output x.wav -h
check 0 out test.sh --help
check 2 err test.sh bogus
check 0 out sanitizers.sh --help
check 2 err sanitizers.sh tsan bogus
check 0 out sanitizers-host.sh --help
check 2 err sanitizers-host.sh tsan bogus

((failures == 0))

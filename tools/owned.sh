# Sourced by the test scripts once their arguments are checked.
# "owned command [argument...]" runs a program of a stage under tools/reap.c:
# whatever the program leaves running is named in a warning and ended, and so
# is everything it started when the stage is interrupted. The stage's status
# is the program's. The helper is built for each run, in a folder the script
# removes on exit with the background programs (the X server) it started.
if [ -z "${morvane_reap:-}" ]; then
    morvane_tmp=$(mktemp -d)
    morvane_background=()
    trap 'kill "${morvane_background[@]}" 2>/dev/null || true; wait || true; rm -rf "$morvane_tmp"' EXIT
    morvane_reap=$morvane_tmp/reap
    cc -O2 -o "$morvane_reap" tools/reap.c
fi

owned() { "$morvane_reap" "$@"; }

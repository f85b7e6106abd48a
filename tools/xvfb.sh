# Sourced by the scripts: when no display is set, starts an X server of our own
# on a free display (one shared with other runs would take the keyboard focus
# from the editor tests) and stops it when the script exits.
if [ -z "${DISPLAY:-}" ]; then
    morvane_display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$morvane_display_file" >/dev/null 2>&1 &
    morvane_xvfb_pid=$!
    trap 'kill $morvane_xvfb_pid 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        [ -s "$morvane_display_file" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$morvane_display_file")"
    rm -f "$morvane_display_file"
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 || { echo "xvfb: no X server could be started" >&2; exit 1; }
fi

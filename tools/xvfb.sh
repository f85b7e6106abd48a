# Sourced by the scripts: gives the editor tests a real X server when none is set.
if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=:97
    if ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
        Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        morvane_xvfb_pid=$!
        trap 'kill $morvane_xvfb_pid 2>/dev/null || true' EXIT
        for _ in $(seq 50); do xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && break; sleep 0.1; done
    fi
fi

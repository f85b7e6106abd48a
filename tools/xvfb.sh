# Sourced by the scripts after tools/owned.sh: starts an X server of our own on
# a free display (on one that other programs share, their windows would take
# the keyboard focus from the editor tests), with an XSETTINGS manager that
# gives JUCE the display's scale and theme, as a desktop's does. Without one,
# JUCE runs gsettings for them, and a child forked under ThreadSanitizer can
# hang before it execs. Both stop when the script exits, or when its shell dies.
"$morvane_reap" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$morvane_tmp/display" >/dev/null 2>&1 &
morvane_background+=($!)
for _ in $(seq 100); do
    [ -s "$morvane_tmp/display" ] && break # written once it takes connections
    sleep 0.1
done
export DISPLAY=":$(head -n 1 "$morvane_tmp/display")"

# What gsettings answers on a system left at its defaults: no scaling, a light theme.
printf '%s\n' 'Gdk/WindowScalingFactor 1' 'Net/ThemeName "Adwaita"' >"$morvane_tmp/xsettings"
"$morvane_reap" xsettingsd -c "$morvane_tmp/xsettings" >/dev/null 2>&1 &
morvane_background+=($!)
for _ in $(seq 100); do
    dump_xsettings >/dev/null 2>&1 && break
    sleep 0.1
done
dump_xsettings >/dev/null 2>&1 || { echo "xvfb: no X server with an XSETTINGS manager could be started" >&2; exit 1; }

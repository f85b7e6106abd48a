#!/usr/bin/env bash
# Sets up, builds the plug-in and the renderer, installs Morvane.vst3 into
# ~/.vst3 and renders a demo through the installed plug-in. Extra arguments go
# to the renderer; relative paths in them are the caller's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${MORVANE_BUILD_DIR:-build}
[[ $build == /* ]] || build="$root/$build"
renderer="$build/tools/render/morvane_render"

usage()
{
    cat <<USAGE
usage: bash tools/run.sh [renderer options]

Installs the Debian packages the build needs (apt-get, only what is missing),
builds Morvane.vst3 and the renderer in Release, replaces ~/.vst3/Morvane.vst3
with the new build, then renders through the installed plug-in:
  $root/demo/morvane-demo.wav
(a 24-bit PCM WAV of a generated drum loop at 120 BPM, unless the options say
otherwise). Options given here go to the renderer and win over those defaults,
for example:
  bash tools/run.sh --input loop.wav --output loop-morvane.wav --bpm 128 --set speed=1/8

Environment: MORVANE_BUILD_DIR (default: build, under the repository),
MORVANE_JOBS (parallel compile jobs, default: all cores).
USAGE

    if [ -x "$renderer" ]; then
        echo
        "$renderer" --help
    else
        echo
        echo "The renderer's options: $renderer --help (once it is built)."
    fi
}

for argument in "$@"; do
    case $argument in
        -h|--help) usage; exit 0 ;;
    esac
done

bash "$root/tools/setup.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${MORVANE_JOBS:-$(nproc)}" --target Morvane_VST3 morvane_render

bundle="$build/plugin/Morvane_artefacts/Release/VST3/Morvane.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Morvane.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "installed: $HOME/.vst3/Morvane.vst3"

# The renderer writes only into folders that exist; this one is the script's own.
mkdir -p "$root/demo"
"$renderer" --plugin "$HOME/.vst3/Morvane.vst3" --output "$root/demo/morvane-demo.wav" --bpm 120 "$@"

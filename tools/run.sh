#!/usr/bin/env bash
# Sets up, builds the plug-in, installs Morvane.vst3 into ~/.vst3 and renders
# a demo through the installed plug-in. Extra arguments go to the renderer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

build=${MORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target Morvane_VST3 morvane_render

bundle="$build/plugin/Morvane_artefacts/Release/VST3/Morvane.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Morvane.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "installed: $HOME/.vst3/Morvane.vst3"

mkdir -p demo
"$build/tools/render/morvane_render" --plugin "$HOME/.vst3/Morvane.vst3" \
    --output demo/morvane-demo.wav --bpm 120 "$@"

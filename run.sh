#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 / Ubuntu machine, builds Morvantis Synth
# (Release), renders a short demo phrase to demo.wav and installs the plug-ins for this user
# (~/.vst3 and ~/.lv2). It also builds the Debian package for installing system-wide.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-dependencies.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target MorvantisSynth_All morvantis-render MorvantisSynthInstaller
cmake --build "$build" -j2 --target deb

"$build/tools/morvantis-render" --midi tools/demo/demo-phrase.mid --out demo.wav

# Installs the freshly built bundles for this user, exactly as the installer app does.
installer="$build/installer/Morvantis Synth Installer/Morvantis Synth Installer"
"$installer" --install

artefacts="$build/plugin/MorvantisSynth_artefacts/Release"
echo
echo "Rendered demo:  $(pwd)/demo.wav"
echo "VST3:           $(pwd)/$artefacts/VST3/Morvantis Synth.vst3"
echo "LV2:            $(pwd)/$artefacts/LV2/Morvantis Synth.lv2"
echo "Standalone:     $(pwd)/$artefacts/Standalone/Morvantis Synth"
echo "Installer:      $(pwd)/$installer"
package=$(ls -t "$build"/package/morvantis-synth_*_amd64.deb | head -n 1)
echo "Debian package: $(pwd)/$package"
echo "                install it with: sudo apt install $(pwd)/$package"

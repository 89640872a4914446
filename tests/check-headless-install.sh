#!/usr/bin/env bash
# The installer's scripted mode, as ./run.sh uses it: into a fresh home folder, then
# again over it, then with a bundle missing from its resources.
set -euo pipefail
installer_dir="$1"
installer="$installer_dir/Morvantis Synth Installer"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

HOME="$work/home" "$installer" --install > "$work/out.txt"
grep -q "^Installed. Restart or rescan your DAW" "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
for bundle in ".lv2/Morvantis Synth.lv2" ".vst3/Morvantis Synth.vst3"; do
    [ -d "$work/home/$bundle" ] || { echo "missing $bundle"; exit 1; }
done
[ "$(ls -A "$work/home/.vst3")" = "Morvantis Synth.vst3" ] || { echo "leftovers in ~/.vst3"; ls -A "$work/home/.vst3"; exit 1; }
[ "$(ls -A "$work/home/.lv2")" = "Morvantis Synth.lv2" ] || { echo "leftovers in ~/.lv2"; ls -A "$work/home/.lv2"; exit 1; }

# Again, over the existing install.
HOME="$work/home" "$installer" --install > /dev/null

# A copy of the installer without its VST3 bundle refuses and writes nothing.
cp -r "$installer_dir" "$work/broken"
rm -rf "$work/broken/Resources/Morvantis Synth.vst3"
if HOME="$work/empty-home" "$work/broken/Morvantis Synth Installer" --install 2> "$work/err.txt"; then
    echo "installed without its VST3 bundle"; exit 1
fi
grep -q "The bundled LV2 or VST3 plug-in could not be found" "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
[ ! -e "$work/empty-home" ] || { echo "wrote into the home folder"; exit 1; }
echo "headless install OK"

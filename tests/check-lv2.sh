#!/usr/bin/env bash
# Checks that lilv (what most Linux hosts load LV2 plug-ins with) finds the built
# bundle under its URI and reads its name, event input, stereo audio outputs and
# factory presets, and that the bundle declares the MIDI input and all 37 parameters.
# It reads only the bundle's data: Lv2HostTests loads and plays the binary.
set -euo pipefail
uri="$1"

fail() { echo "$1"; [ -n "${info:-}" ] && echo "$info"; exit 1; }

lv2ls > /tmp/lv2ls.$$ || fail "lv2ls failed"
grep -xF "$uri" /tmp/lv2ls.$$ > /dev/null || { rm -f /tmp/lv2ls.$$; fail "lv2ls does not list $uri (LV2_PATH=$LV2_PATH)"; }
rm -f /tmp/lv2ls.$$

info=$(lv2info "$uri")
grep -E "Name: +Morvantis Synth$" <<< "$info" > /dev/null || fail "lv2info shows no name"
[ "$(grep -c 'lv2core#AudioPort' <<< "$info")" -eq 2 ] || fail "expected two audio ports"
[ "$(grep -B1 -A1 'atom#AtomPort' <<< "$info" | grep -c 'InputPort')" -ge 1 ] || fail "no event input port"

# An address is a mailto: IRI or nothing; an empty one reads as the bundle's own file.
if grep -E "Author Email:" <<< "$info" | grep -v "mailto:" > /dev/null; then
    fail "the author e-mail is not a mailto: address"
fi

presets=$(sed -n '/^\s*Presets:/,/^\s*Port 0:/p' <<< "$info" | grep -c -E "^\s+[0-9]{2,3} " || true)
[ "$presets" -eq 114 ] || fail "expected the 114 factory programs as presets, found $presets"

bundle=$(sed -n 's|^\s*Bundle: *file://\(.*\)/$|\1|p' <<< "$info" | head -n 1 | sed 's/%20/ /g')
[ -f "$bundle/dsp.ttl" ] || fail "bundle data not found at $bundle"
grep "midi:MidiEvent" "$bundle/dsp.ttl" > /dev/null || fail "the event input does not take MIDI"
parameters=$(grep -c "a lv2:Parameter" "$bundle/dsp.ttl" || true)
[ "$parameters" -eq 37 ] || fail "expected 37 parameters, found $parameters"

echo "LV2 bundle OK: $uri ($presets presets)"

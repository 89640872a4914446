#!/usr/bin/env bash
# Checks that lilv (what most Linux hosts load LV2 plug-ins with) finds the built
# bundle under its URI and reads its name, event input and stereo audio outputs,
# and that the bundle's data declares the MIDI input and all 37 parameters.
set -euo pipefail
uri="$1"

fail() { echo "$1"; [ -n "${info:-}" ] && echo "$info"; exit 1; }

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri (LV2_PATH=$LV2_PATH)"

info=$(lv2info "$uri")
echo "$info" | grep -q "Name: *Morvantis Synth$" || fail "lv2info shows no name"
[ "$(echo "$info" | grep -c 'lv2core#AudioPort')" -eq 2 ] || fail "expected two audio ports"
echo "$info" | grep -A1 'atom#AtomPort' | grep -q 'InputPort' || fail "no event input port"

bundle=$(echo "$info" | sed -n 's|^\s*Bundle: *file://\(.*\)/$|\1|p' | head -n 1 | sed 's/%20/ /g')
[ -f "$bundle/dsp.ttl" ] || fail "bundle data not found at $bundle"
grep -q "midi:MidiEvent" "$bundle/dsp.ttl" || fail "the event input does not take MIDI"
parameters=$(grep -c "a lv2:Parameter" "$bundle/dsp.ttl" || true)
[ "$parameters" -eq 37 ] || fail "expected 37 parameters, found $parameters"

echo "LV2 bundle OK: $uri"

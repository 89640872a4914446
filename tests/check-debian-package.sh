#!/usr/bin/env bash
# Checks the Debian package as a user's package manager would see it, without installing it:
# its fields and file list, lintian, and, unpacked into a scratch root, that lilv finds the
# LV2 plug-in there and lilv loads and plays it, JUCE's VST3 hosting loads the VST3 plug-in,
# the programs run (the Standalone app shows its window) and the desktop entry is valid.
# Run under a private X server.
#   check-debian-package.sh PACKAGE.deb VERSION LV2_URI HOST_TESTS LV2_HOST_TESTS
set -euo pipefail
deb="$1" version="$2" uri="$3" host_tests="$4" lv2_host_tests="$5"
here="$(cd "$(dirname "$0")" && pwd)"

fail() { echo "FAIL: $*"; exit 1; }
[ -f "$deb" ] || fail "no package at $deb: build it with 'cmake --build build --target deb'"
[ "$(basename "$deb")" = "morvantis-synth_${version}_amd64.deb" ] || fail "unexpected file name $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = morvantis-synth ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), the project is $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = sound ] || fail "Section is $(field Section)"
[[ "$(field Maintainer)" =~ ^Morvantis\ Audio\ \<[^@\ ]+@[^@\ ]+\>$ ]] || fail "Maintainer is $(field Maintainer)"
depends="$(field Depends)"
depended_on=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<< "$depends")
for package in libc6 libstdc++6 libasound2 libx11-6 libxext6 libfreetype6 libgl1; do
    grep -qxF "$package" <<< "$depended_on" || fail "Depends lacks $package: $depends"
done
grep -Eq "libc6 \(>= [0-9.]+\)" <<< "$depends" || fail "Depends was not worked out from the binaries: $depends"

expected_files=$(cat <<'LIST'
./usr/bin/morvantis-render
./usr/bin/morvantis-synth
./usr/lib/lv2/Morvantis Synth.lv2/dsp.ttl
./usr/lib/lv2/Morvantis Synth.lv2/libMorvantis Synth.so
./usr/lib/lv2/Morvantis Synth.lv2/manifest.ttl
./usr/lib/lv2/Morvantis Synth.lv2/ui.ttl
./usr/lib/vst3/Morvantis Synth.vst3/Contents/x86_64-linux/Morvantis Synth.so
./usr/share/applications/morvantis-synth.desktop
./usr/share/doc/morvantis-synth/changelog.gz
./usr/share/doc/morvantis-synth/copyright
./usr/share/icons/hicolor/128x128/apps/morvantis-synth.png
./usr/share/icons/hicolor/16x16/apps/morvantis-synth.png
./usr/share/icons/hicolor/22x22/apps/morvantis-synth.png
./usr/share/icons/hicolor/24x24/apps/morvantis-synth.png
./usr/share/icons/hicolor/256x256/apps/morvantis-synth.png
./usr/share/icons/hicolor/32x32/apps/morvantis-synth.png
./usr/share/icons/hicolor/48x48/apps/morvantis-synth.png
./usr/share/icons/hicolor/64x64/apps/morvantis-synth.png
./usr/share/man/man1/morvantis-render.1.gz
./usr/share/man/man1/morvantis-synth.1.gz
LIST
)
actual_files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t --no-recursion | grep -v '/$' | sort)
if [ "$actual_files" != "$(sort <<< "$expected_files")" ]; then
    diff <(sort <<< "$expected_files") <(echo "$actual_files") || true
    fail "the package's files differ from the list above (< expected, > packaged)"
fi
owners=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '{print $2}' | sort -u)
[ "$owners" = root/root ] || fail "files not owned by root: $owners"

# lintian must run and report: on a package made broken on purpose it has to name an error,
# so a lintian that is missing, crashes or checks nothing cannot pass for a clean report.
# Its exit status: 0 checked, 1 a run-time error, 2 errors found in the package.
command -v lintian > /dev/null || fail "lintian is not installed"
run_lintian() { lintian_status=0; lintian_output=$(lintian --allow-root "$1" 2>&1) || lintian_status=$?; }

control=$(mktemp -d)
mkdir -p "$control/broken/DEBIAN" "$control/broken/usr/bin"
printf 'Package: lintian-control\nVersion: 1\nArchitecture: all\nMaintainer: Nobody <nobody@example.org>\nDescription: x\n' \
    > "$control/broken/DEBIAN/control"
echo '#!/bin/sh' > "$control/broken/usr/bin/lintian-control"
dpkg-deb --root-owner-group --build "$control/broken" "$control/broken.deb" > /dev/null
run_lintian "$control/broken.deb"
rm -rf "$control"
if [ "$lintian_status" -ne 2 ] || ! grep -q "^E: lintian-control" <<< "$lintian_output"; then
    echo "$lintian_output" | tail -n 20
    fail "lintian does not report the errors of a broken package (status $lintian_status)"
fi

run_lintian "$deb"
if [ "$lintian_status" -ne 0 ] && [ "$lintian_status" -ne 2 ]; then
    echo "$lintian_output" | tail -n 20
    fail "lintian could not check the package (status $lintian_status)"
fi
if [ "$lintian_status" -ne 0 ] || grep -E "^E: " <<< "$lintian_output"; then
    fail "lintian reports errors"
fi
echo "lintian: $(grep -c -E '^W: ' <<< "$lintian_output" || true) warnings, no errors"

root=$(mktemp -d)
app_pid=
cleanup() { if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true; fi; rm -rf "$root"; }
trap cleanup EXIT
dpkg-deb -x "$deb" "$root"

LV2_PATH="$root/usr/lib/lv2" "$here/check-lv2.sh" "$uri" > /dev/null || fail "lilv does not read the packaged LV2 plug-in"
MORVANTIS_LV2_BUNDLE="$root/usr/lib/lv2/Morvantis Synth.lv2" "$lv2_host_tests" > "$root/lv2-host.txt" 2>&1 \
    || { cat "$root/lv2-host.txt"; fail "the packaged LV2 plug-in does not load and play through lilv"; }
grep -q "PASSED.*[1-9] test" "$root/lv2-host.txt" || { cat "$root/lv2-host.txt"; fail "the LV2 host tests did not run"; }
MORVANTIS_VST3_BUNDLE="$root/usr/lib/vst3/Morvantis Synth.vst3" "$host_tests" \
    --gtest_filter='HostedPlugin.IdentityParametersAndBuses:HostedPlugin.RendersTheSameNoteAsTheInstrumentItself' > "$root/host.txt" 2>&1 \
    || { cat "$root/host.txt"; fail "the packaged VST3 does not load through JUCE's hosting"; }
grep -q "PASSED.*2 tests" "$root/host.txt" || { cat "$root/host.txt"; fail "the VST3 host tests did not run"; }

[ "$("$root/usr/bin/morvantis-render" --list-programs | wc -l)" -eq 114 ] || fail "the packaged morvantis-render does not list the programs"
"$root/usr/bin/morvantis-render" --notes 60 --hold 0.2 --tail 0.1 --out "$root/note.wav" || fail "the packaged morvantis-render cannot render"
[ -s "$root/note.wav" ] || fail "the packaged morvantis-render wrote nothing"

# The packaged app, as its desktop entry starts it, opens its window.
mkdir -p "$root/home"
HOME="$root/home" "$root/usr/bin/morvantis-synth" > "$root/app.txt" 2>&1 &
app_pid=$!
"$here/wait-for-window.sh" "Morvantis Synth" 60 || { cat "$root/app.txt"; fail "the packaged morvantis-synth shows no window"; }
kill -0 "$app_pid" 2>/dev/null || fail "the packaged morvantis-synth ended after opening its window"

desktop-file-validate "$root/usr/share/applications/morvantis-synth.desktop" || fail "the desktop entry is not valid"
grep -qx "Exec=morvantis-synth" "$root/usr/share/applications/morvantis-synth.desktop" || fail "the desktop entry runs something else"
grep -qx "Icon=morvantis-synth" "$root/usr/share/applications/morvantis-synth.desktop" || fail "the desktop entry names another icon"
# The app's window class, which the Standalone tests check on the running app.
grep -qx "StartupWMClass=Morvantis Synth" "$root/usr/share/applications/morvantis-synth.desktop" || fail "the desktop entry names another window class"
for size in 16 22 24 32 48 64 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/morvantis-synth.png" | grep -q "PNG image data, $size x $size" \
        || fail "the ${size}x${size} icon is not a $size-pixel PNG"
done
for page in morvantis-synth morvantis-render; do
    zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH ${page^^} 1 .*$version" || fail "the $page man page is not for $version"
done

echo "package $(basename "$deb") checked"

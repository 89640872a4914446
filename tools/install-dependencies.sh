#!/usr/bin/env bash
# Installs whatever is missing to build, test and run Morvantis Synth on Debian 12 / Ubuntu.
# Safe to run again: it only asks apt for packages that are not installed yet.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libgl1-mesa-dev libgl1-mesa-dri libjpeg-dev libpng-dev
    libexpat1-dev
    libgtest-dev libbenchmark-dev
    lv2-dev lilv-utils liblilv-dev
    jackd2
    xvfb xauth x11-utils
    clang libclang-rt-14-dev llvm
    dpkg-dev lintian desktop-file-utils file
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

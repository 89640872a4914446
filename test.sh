#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 / Ubuntu machine, builds Morvantis Synth with
# its tests and runs every test through CTest. Non-zero if anything fails.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-dependencies.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2

cd "$build"
ctest --output-on-failure -j2

#!/usr/bin/env bash
# Writes a PNG of the editor, with its 3D core rendered, on a private X server.
#   tools/snapshot-editor.sh [OUT.png] [WIDTH HEIGHT]     (default docs/editor.png at 1120 x 720)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/editor.png}"
mkdir -p "$(dirname "$out")"
cmake --build build -j2 --target morvantis-editor-snapshot > /dev/null
xvfb-run -a -s "-screen 0 1920x1200x24" build/tools/morvantis-editor-snapshot "$out" "${2:-1120}" "${3:-720}"

#!/usr/bin/env bash
# Starts the Standalone app, waits for its window and checks it is still running a few
# seconds later: it must neither hang before its window appears, nor crash, nor give up
# where the machine lacks what it would like (OpenGL, an audio device). Run under a
# private X server.
#   check-standalone-starts.sh APP [SECONDS_AFTER_THE_WINDOW]
set -uo pipefail
app="$1" seconds="${2:-3}"
here="$(cd "$(dirname "$0")" && pwd)"

home=$(mktemp -d)
HOME="$home" "$app" > "$home/output.txt" 2>&1 &
pid=$!
stop() { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; rm -rf "$home"; }
trap stop EXIT

if ! "$here/wait-for-window.sh" "Morvantis Synth" 60; then
    kill -0 "$pid" 2>/dev/null && echo "the app is running but shows no window" || echo "the app ended before its window appeared:"
    cat "$home/output.txt"
    exit 1
fi

sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the app ended on its own (status $?) after its window appeared:"
    cat "$home/output.txt"
    exit 1
fi
echo "the app showed its window and ran on for $seconds s"

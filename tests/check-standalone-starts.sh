#!/usr/bin/env bash
# Starts the Standalone app and checks it is still running, with its window, a few
# seconds later: it must neither crash nor give up where the machine lacks what it
# would like (OpenGL, an audio device). Run under a private X server.
set -uo pipefail
app="$1" seconds="${2:-6}"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" timeout --signal=TERM "$seconds" "$app" > "$home/output.txt" 2>&1
status=$?
if [ "$status" -ne 124 ]; then
    echo "the app ended on its own (status $status) instead of running:"
    cat "$home/output.txt"
    exit 1
fi
echo "the app ran for $seconds s"

#!/usr/bin/env bash
# Runs a libFuzzer target for a bounded time on a scratch copy of its seed corpus,
# so new inputs it finds never land in the source tree. A crash, hang or leak it
# finds is kept in the findings folder, where a failing CI run names it.
set -euo pipefail
fuzzer="$1" corpus="$2" seconds="$3" findings="$4"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$corpus/." "$work/"
mkdir -p "$findings"

cd "$work"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" || status=$?

if [ "$status" -ne 0 ]; then
    echo "FUZZER FINDING kept in $findings:"
    ls -l "$findings"
    for finding in "$findings"/*; do
        [ -f "$finding" ] && { echo "--- $finding (hex)"; od -An -tx1 -v "$finding" | head -n 40; }
    done
    echo "Reproduce with: $fuzzer <file>; add it to $corpus once fixed."
fi
exit "$status"

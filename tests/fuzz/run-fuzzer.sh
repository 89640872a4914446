#!/usr/bin/env bash
# Runs a libFuzzer target for a bounded time on a scratch copy of its seed corpus, so new
# inputs it finds never land in the source tree. A crash, hang or leak it finds is kept in
# the findings folder, where a failing CI run names it.
#
#   run-fuzzer.sh FUZZER CORPUS SECONDS FINDINGS     as CTest runs it
#   run-fuzzer.sh --for DURATION NAME [BUILD]         a long run by hand, e.g. --for 30m state_restore_fuzzer
#
# A long run takes the fuzzer from BUILD/tests (default build-sanitize, as ./test.sh makes it),
# keeps the corpus it grows in BUILD/fuzz-corpus/NAME so the next run goes on from there, and
# ends with the executions, the coverage and the findings. DURATION is seconds, or a number
# with s, m or h.
set -euo pipefail

corpus_of() {
    case "$1" in
        state_restore_fuzzer) echo state ;;
        xml_gate_fuzzer) echo xml ;;
        mesh_acceptance_fuzzer) echo mesh ;;
        midi_input_fuzzer) echo midi-input ;;
        midi_file_fuzzer) echo midi-file ;;
        preset_file_fuzzer) echo preset ;;
        midi_map_fuzzer) echo midi-map ;;
        tuning_fuzzer) echo tuning ;;
        *) echo "unknown fuzzer: $1" >&2; exit 2 ;;
    esac
}

seconds_of() {
    case "$1" in
        *h) echo $(( ${1%h} * 3600 )) ;;
        *m) echo $(( ${1%m} * 60 )) ;;
        *s) echo "${1%s}" ;;
        *) echo "$1" ;;
    esac
}

report_findings() {
    local fuzzer="$1" findings="$2" corpus="$3"
    echo "FUZZER FINDING kept in $findings:"
    ls -l "$findings"
    for finding in "$findings"/*; do
        [ -f "$finding" ] && { echo "--- $finding (hex)"; od -An -tx1 -v "$finding" | head -n 40; }
    done
    echo "Reproduce with: $fuzzer <file>; add it to $corpus once fixed."
}

if [ "${1:-}" = "--for" ]; then
    [ $# -ge 3 ] || { echo "usage: $0 --for DURATION NAME [BUILD]" >&2; exit 2; }
    seconds=$(seconds_of "$2") name="$3" build="${4:-build-sanitize}"
    here=$(cd "$(dirname "$0")" && pwd)
    fuzzer="$(cd "$build" && pwd)/tests/$name"
    [ -x "$fuzzer" ] || { echo "no fuzzer at $fuzzer (build it first: cmake --build $build --target $name)" >&2; exit 2; }
    seeds="$here/corpus/$(corpus_of "$name")"
    grown="$(cd "$build" && pwd)/fuzz-corpus/$name"
    findings="$(cd "$build" && pwd)/fuzz-findings/$name"
    mkdir -p "$grown" "$findings"
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT

    status=0
    (cd "$grown" && "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=1024 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$grown" "$seeds") >"$log" 2>&1 || status=$?

    echo
    echo "$name, $seconds s:"
    echo "  executions: $(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')"
    echo "  coverage:   $(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || echo '?') (edges, features)"
    echo "  corpus:     $(ls "$grown" | wc -l) inputs in $grown"
    echo "  findings:   $(ls "$findings" | wc -l) in $findings"
    if [ "$status" -ne 0 ]; then
        grep -E 'ERROR|SUMMARY|abort|Test unit written' "$log" | head -n 20
        report_findings "$fuzzer" "$findings" "$seeds"
    fi
    exit "$status"
fi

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
    report_findings "$fuzzer" "$findings" "$corpus"
fi
exit "$status"

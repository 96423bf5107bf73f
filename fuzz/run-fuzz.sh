#!/bin/sh
# Runs a fuzzer for a bounded time on a scratch copy of its seeds (which are
# never written) and fails on any report: a sanitizer error, a crash, a
# failed check, a leak or an input that hangs.
#
#   fuzz/run-fuzz.sh <fuzzer binary> [seconds [seed file or directory...]]
#
# The seconds default to 60, the seeds to the call fuzzer's corpus,
# fuzz/corpus.
#
# On failure the scratch directory is kept; its artifacts/ holds the input
# that failed, which replays with `<fuzzer binary> <artifact>`.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 <fuzzer binary> [seconds [seed file or directory...]]" >&2
    exit 2
fi
fuzzer=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
shift $(($# < 2 ? $# : 2))

work=$(mktemp -d "${TMPDIR:-/tmp}/d5813-fuzz.XXXXXX")
mkdir "$work/corpus" "$work/artifacts"
if [ $# -eq 0 ]; then
    set -- "$here/corpus"
fi
for seed in "$@"; do
    if [ -d "$seed" ]; then
        cp "$seed"/* "$work/corpus/"
    else
        cp "$seed" "$work/corpus/"
    fi
done

# Stop at the first report of either sanitizer, with a stack.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1}
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS UBSAN_OPTIONS

status=0
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -use_value_profile=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" >"$work/log" 2>&1 || status=$?

# A report that did not stop the run still fails it.
if [ "$status" -ne 0 ] ||
    grep -q -E 'ERROR: |runtime error:|fuzz_calls: |fuzz_capture_reader: |SUMMARY: ' "$work/log" ||
    [ -n "$(ls -A "$work/artifacts")" ]; then
    tail -n 120 "$work/log"
    echo "run-fuzz: FAILED (exit status $status); log and reproducer kept in $work" >&2
    exit 1
fi

grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+(INITED|DONE)|Done |stat::)' "$work/log"
rm -rf "$work"

#!/bin/sh
# Builds the libFuzzer harnesses (preset fuzz, clang) and runs each for a bounded time on a copy
# of its seed corpus, so that the repository never changes. A crash fails the run and keeps the
# work folder, whose crash input belongs in fuzz/corpus/<harness>/ as a regression seed.
# FUZZ_SECONDS (default 60) is the time each harness has on a processor.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

seconds=${FUZZ_SECONDS:-60}
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")
keep=0
trap '[ "$keep" -eq 1 ] || rm -rf "$work"' EXIT INT TERM

# Every harness at once, for as long as gives each the whole of FUZZ_SECONDS on a processor:
# on a machine with fewer processors than harnesses they share them evenly, and none waits idle
# behind another's round.
jobs=$(nproc)
fuzz_one() { # harness: runs it, then writes its report and its status beside its log
    harness=$1
    mkdir "$work/$harness"
    cp "fuzz/corpus/$harness/"* "$work/$harness/"
    # The harnesses of one program share its dictionary.
    dict=""
    if [ -f "fuzz/${harness%%_*}.dict" ]; then dict="-dict=fuzz/${harness%%_*}.dict"; fi
    start=$(date +%s)
    # shellcheck disable=SC2086 # $dict is one option or none
    if "build/fuzz/fuzz/$harness" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout="$timeout" -max_len=8192 $dict -artifact_prefix="$work/$harness-" \
        "$work/$harness" \
        >"$work/$harness.log" 2>&1; then
        echo "$harness: no failure in $(($(date +%s) - start)) s;" \
            "$(grep -E '^#[0-9]+' "$work/$harness.log" | tail -1)" >"$work/$harness.report"
        echo 0 >"$work/$harness.status"
    else
        {
            tail -n 60 "$work/$harness.log"
            echo "$harness FAILED after $(($(date +%s) - start)) s; inputs in $work:"
            for input in "$work/$harness-"*; do
                [ -f "$input" ] || continue
                echo "--- $input"
                od -A d -t x1z "$input" | head -n 16
            done
        } >"$work/$harness.report"
        echo 1 >"$work/$harness.status"
    fi
}

harnesses="brindle_optimize brindle_stretches hdrpeek_header hdrpeek_readers romfix_names
    rom_archives rom_image_cache"
count=$(echo "$harnesses" | wc -w)
shared=$((jobs < count ? jobs : count))
seconds=$(((seconds * count + shared - 1) / shared))
# An input's time limit, ten seconds on a processor of its own, stretches alike.
timeout=$(((10 * count + shared - 1) / shared))
for harness in $harnesses; do fuzz_one "$harness" & done
wait
status=0
for harness in $harnesses; do
    cat "$work/$harness.report"
    if [ "$(cat "$work/$harness.status" 2>/dev/null || echo 1)" -ne 0 ]; then
        status=1
        keep=1
    fi
done
exit "$status"

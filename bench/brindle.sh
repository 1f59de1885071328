#!/bin/sh
# Times brindle against cat on a large database made by repeating the sample, in the same run,
# and prints the ratio of the two and brindle's peak resident memory. Figures only: no verdict.
#   bench/brindle.sh [size in MB, default 256] [runs, default 5]
set -eu
cd "$(dirname "$0")/.."
size_mb=${1:-256}
runs=${2:-5}

scripts/setup-debian.sh time
cmake --preset default >/dev/null
cmake --build --preset default --target brindle >/dev/null
brindle=build/default/optimizer/brindle

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Doubling the sample keeps the build of a few hundred megabytes to a handful of cat calls.
cp samples/sample.rdb "$dir/in.rdb"
while [ "$(wc -c <"$dir/in.rdb")" -lt $((size_mb * 1024 * 1024)) ]; do
    cat "$dir/in.rdb" "$dir/in.rdb" >"$dir/twice.rdb"
    mv "$dir/twice.rdb" "$dir/in.rdb"
done
bytes=$(wc -c <"$dir/in.rdb")

now() { date +%s.%N; }
# Best of $runs wall times of one command, in seconds.
best() {
    best_time=""
    i=0
    while [ "$i" -lt "$runs" ]; do
        start=$(now)
        "$@"
        end=$(now)
        best_time=$(echo "$start $end ${best_time:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
        i=$((i + 1))
    done
    echo "$best_time"
}
run_cat() { cat "$dir/in.rdb" >"$dir/cat.rdb"; }
run_brindle() { "$brindle" "$dir/in.rdb" "$dir/out.rdb" </dev/null >/dev/null; }

run_cat # warm the page cache
cat_s=$(best run_cat)
brindle_s=$(best run_brindle)
rss_kb=$(/usr/bin/time -f %M "$brindle" "$dir/in.rdb" "$dir/out.rdb" </dev/null 2>&1 >/dev/null | tail -n 1)

awk -v b="$bytes" -v c="$cat_s" -v r="$brindle_s" -v m="$rss_kb" 'BEGIN {
    printf "input          %.1f MB\n", b / 1e6
    printf "cat            %.3f s  (%.0f MB/s)\n", c, b / 1e6 / c
    printf "brindle        %.3f s  (%.0f MB/s)\n", r, b / 1e6 / r
    printf "ratio          %.2f (brindle / cat)\n", r / c
    printf "peak RSS       %.2f MiB\n", m / 1024
}'

#!/bin/sh
# Times the release build of brindle on a large database (a made-up database of a real
# edition's size, repeated) against cat and against a plain fread/fwrite copy in 1 MiB blocks,
# the I/O floor. The three run in turn, round after round, so that a slow spell of a shared
# machine hits each alike; it prints the median of each, brindle's ratios to both and its peak
# resident memory. Figures only: no verdict.
#   bench/brindle.sh [runs, default 7] [copies of the database, default 250]
# BRINDLE_PORTABLE=1 in the environment times the portable path; BRINDLE_CPUS=0,1 runs brindle
# on those processors only (taskset -c), and with them as many threads as it takes there;
# BRINDLE_OPTIONS="-W" (say) times brindle with those options, its warnings thrown away.
set -eu
cd "$(dirname "$0")/.."
runs=${1:-7}
copies=${2:-250}

scripts/setup-debian.sh time
cmake --preset release >/dev/null
cmake --build --preset release --target brindle >/dev/null
brindle=build/release/optimizer/brindle
copy=build/release/bench/block_copy
mkdir -p build/release/bench
${CXX:-c++} -std=c++20 -O2 -o "$copy" bench/block_copy.cpp

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM
awk -f bench/make_database.awk >"$dir/one.rdb"
i=0
while [ "$i" -lt "$copies" ]; do
    cat "$dir/one.rdb"
    i=$((i + 1))
done >"$dir/in.rdb"
bytes=$(wc -c <"$dir/in.rdb")

pin=""
if [ -n "${BRINDLE_CPUS:-}" ]; then pin="taskset -c $BRINDLE_CPUS"; fi
# shellcheck disable=SC2086 # $pin is a command and its arguments, or nothing; the options words
run_brindle() {
    $pin "$brindle" ${BRINDLE_OPTIONS:-} "$dir/in.rdb" "$dir/brindle.rdb" </dev/null >/dev/null 2>&1
}
run_cat() { cat "$dir/in.rdb" >"$dir/cat.rdb"; }
run_copy() { "$copy" "$dir/in.rdb" "$dir/copy.rdb"; }
# Appends the wall time of one run, in seconds, to $dir/<name>.times. Each run writes a new
# file: overwriting the last run's output would add the file system's cost of emptying it and
# of flushing it at close, which grows with that output and not with the run's own work.
timed() {
    rm -f "$dir/$1.rdb"
    sync
    start=$(date +%s%N)
    "run_$1"
    end=$(date +%s%N)
    echo "$start $end" | awk '{printf "%.4f\n", ($2 - $1) / 1e9}' >>"$dir/$1.times"
}
median() { sort -n "$dir/$1.times" | awk '{t[NR] = $1} END {print (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2)}'; }

run_copy # warms the page cache
round=0
while [ "$round" -lt "$runs" ]; do
    case $((round % 3)) in
    0) timed brindle && timed cat && timed copy ;;
    1) timed cat && timed copy && timed brindle ;;
    *) timed copy && timed brindle && timed cat ;;
    esac
    round=$((round + 1))
done
out_bytes=$(wc -c <"$dir/brindle.rdb")
# shellcheck disable=SC2086
rss_big=$(/usr/bin/time -f %M $pin "$brindle" "$dir/in.rdb" "$dir/out.rdb" </dev/null 2>&1 >/dev/null | tail -n 1)
rss_small=$(/usr/bin/time -f %M "$brindle" "$dir/one.rdb" "$dir/small.rdb" </dev/null 2>&1 >/dev/null | tail -n 1)

awk -v b="$bytes" -v o="$out_bytes" -v r="$(median brindle)" -v c="$(median cat)" \
    -v p="$(median copy)" -v n="$runs" -v big="$rss_big" -v small="$rss_small" \
    -v cpus="${BRINDLE_CPUS:-all}" 'BEGIN {
    printf "input          %.1f MB in, %.1f MB out, %d runs each\n", b / 1e6, o / 1e6, n
    printf "processors     %s\n", cpus
    printf "brindle        %.3f s  (%.0f MB/s)\n", r, b / 1e6 / r
    printf "cat            %.3f s  (%.0f MB/s)\n", c, b / 1e6 / c
    printf "copy           %.3f s  (%.0f MB/s, fread/fwrite in 1 MiB blocks)\n", p, b / 1e6 / p
    printf "ratio          %.2f brindle / copy, %.2f brindle / cat\n", r / p, r / c
    printf "peak RSS       %.2f MiB on the large input, %.2f MiB on one copy\n", big / 1024, small / 1024
}'

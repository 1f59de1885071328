#!/bin/sh
# Times the one pass of `hdrpeek --hash` (CRC-32, MD5 and SHA-1 with the byte swap, read in
# 1 MiB blocks) against md5sum over the same IMAGES files of 8 MiB (default 64: the mark, then
# random bytes; a third each .z64, .v64 and .n64), warm in the cache, on one processor, and
# prints both throughputs and their ratio. Each of ROUNDS (default 5) rounds times both; the
# best round of each counts. Prints figures only; it is not a test.
set -eu
cd "$(dirname "$0")/.."
images=${IMAGES:-64}
rounds=${ROUNDS:-5}
cpu=${CPU:-0}
pkg-config --exists libgcrypt 2>/dev/null || scripts/setup-debian.sh libgcrypt20-dev pkg-config

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
pass="$tmp/digest_pass"
# shellcheck disable=SC2046 # the flags are meant to split into words
${CXX:-c++} -std=c++20 -O2 -Irom/include -o "$pass" bench/digest_pass.cpp \
    rom/src/digests.cpp $(pkg-config --cflags --libs libgcrypt)

i=0
while [ "$i" -lt "$images" ]; do
    case $((i % 3)) in
    0) mark='\200\067\022\100' ext=z64 ;;
    1) mark='\067\200\100\022' ext=v64 ;;
    *) mark='\100\022\067\200' ext=n64 ;;
    esac
    { printf "$mark"; head -c $((8 * 1048576 - 4)) /dev/urandom; } >"$tmp/image$i.$ext"
    i=$((i + 1))
done
set -- "$tmp"/image*
bytes=$((images * 8 * 1048576))
cat "$@" >/dev/null

# Nanoseconds of one run of the command on all files, on processor $cpu.
time_run() {
    start=$(date +%s%N)
    taskset -c "$cpu" "$@" >/dev/null
    echo $(($(date +%s%N) - start))
}

best_md5=0 best_pass=0
round=0
while [ "$round" -lt "$rounds" ]; do
    t=$(time_run md5sum "$@")
    if [ "$best_md5" -eq 0 ] || [ "$t" -lt "$best_md5" ]; then best_md5=$t; fi
    t=$(time_run "$pass" "$@")
    if [ "$best_pass" -eq 0 ] || [ "$t" -lt "$best_pass" ]; then best_pass=$t; fi
    round=$((round + 1))
done

awk -v b="$bytes" -v m="$best_md5" -v p="$best_pass" -v n="$images" 'BEGIN {
    printf "%d images of 8 MiB, one processor, best of the rounds\n", n
    printf "md5sum                          %7.0f MB/s\n", b / m * 1000
    printf "CRC-32 + MD5 + SHA-1 + swap     %7.0f MB/s\n", b / p * 1000
    printf "one pass / md5sum               %7.2fx\n", p / m
}'

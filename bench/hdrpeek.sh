#!/bin/sh
# Times hdrpeek on a 4 KiB image and on a 512 MiB sparse image in the same run and prints the
# ratio: hdrpeek reads only the first 4 KiB, so the ratio should stay near 1.
# Prints figures only; it is not a test. RUNS (default 1000) and BUILD_DIR may be set.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/default}
runs=${RUNS:-1000}
hdrpeek="$build/inspector/hdrpeek"

if [ ! -x "$hdrpeek" ]; then
    [ -f "$build/build.ninja" ] || cmake --preset default >/dev/null
    cmake --build "$build" --target hdrpeek >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
cp samples/sample.z64 "$tmp/small.z64"
cp samples/sample.z64 "$tmp/big.z64"
truncate -s 512M "$tmp/big.z64"

# Nanoseconds for $runs runs on one image, standard input at its end so nothing waits.
time_runs() {
    start=$(date +%s%N)
    i=0
    while [ "$i" -lt "$runs" ]; do
        "$hdrpeek" "$1" </dev/null >/dev/null
        i=$((i + 1))
    done
    end=$(date +%s%N)
    echo $((end - start))
}

# Alternating rounds, so that a slow spell of the machine hits both images alike.
small=0
big=0
for _ in 1 2 3 4 5; do
    small=$((small + $(time_runs "$tmp/small.z64")))
    big=$((big + $(time_runs "$tmp/big.z64")))
done

awk -v s="$small" -v b="$big" -v n="$((runs * 5))" 'BEGIN {
    printf "hdrpeek, %d runs each\n", n
    printf "4 KiB image:           %8.1f us per run\n", s / n / 1000
    printf "512 MiB sparse image:  %8.1f us per run\n", b / n / 1000
    printf "ratio (512 MiB / 4 KiB): %.3f\n", b / s
}'

#!/bin/sh
# Times `hdrpeek -H --json` over 64 zipped images of 8 MiB (compressible content, deflate level
# 6, one image a zip) against `unzip -p | md5sum` of each zip in turn, on every processor and on
# one (`taskset -c 0` for both), and prints the ratios and hdrpeek's peak memory (GNU time's
# maximum resident set). Prints figures only; it is not a test. ROUNDS (default 5) and
# BUILD_DIR may be set.
set -eu
cd "$(dirname "$0")/.."
# The figures read every byte (--no-cache).
. bench/hdrpeek_setup.sh
mkdir "$tmp/zipped"

python3 bench/bench_images.py zip "$tmp/zipped"

hashed=$("$hdrpeek" --no-cache -H --json "$tmp/zipped" | grep -c '"sha1"' || true)
[ "$hashed" -eq 64 ] || { echo "$hashed of 64 images hashed" >&2; exit 1; }
cat >"$tmp/unzip.sh" <<SH
for z in "$tmp"/zipped/*.zip; do unzip -p "\$z" | md5sum; done
SH

time_once() {
    start=$(date +%s%N)
    "$@" >/dev/null </dev/null || true
    end=$(date +%s%N)
    echo $((end - start))
}

# The fastest of $rounds runs: the least disturbed one.
best_of() {
    best=0
    for _ in $(seq "$rounds"); do
        took=$(time_once "$@")
        if [ "$best" -eq 0 ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$best"
}

all=$(best_of "$hdrpeek" --no-cache -H --json "$tmp/zipped")
one=$(best_of taskset -c 0 "$hdrpeek" --no-cache -H --json "$tmp/zipped")
unzip_all=$(best_of sh "$tmp/unzip.sh")
unzip_one=$(best_of taskset -c 0 sh "$tmp/unzip.sh")
peak=$(/usr/bin/time -f %M "$hdrpeek" --no-cache -H --json "$tmp/zipped" 2>&1 >/dev/null | tail -n 1)
packed=$(du -sk "$tmp/zipped" | cut -f 1)

awk -v a="$all" -v o="$one" -v ua="$unzip_all" -v uo="$unzip_one" -v p="$(nproc)" \
    -v n="$rounds" -v m="$peak" -v k="$packed" 'BEGIN {
    printf "64 zipped images of 8 MiB (%.0f MiB zipped), fastest of %d runs, %d processors\n",
        k / 1024, n, p
    printf "  hdrpeek -H --json DIR:        %7.1f ms; on one processor %7.1f ms\n", a / 1e6, o / 1e6
    printf "  unzip -p | md5sum of each:    %7.1f ms; on one processor %7.1f ms\n", ua / 1e6, uo / 1e6
    printf "  ratio (hdrpeek / unzip), every processor: %.3f\n", a / ua
    printf "  ratio (hdrpeek / unzip), one processor:   %.3f\n", o / uo
    printf "  hdrpeek peak memory: %.1f MiB\n", m / 1024
}'

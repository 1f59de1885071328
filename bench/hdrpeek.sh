#!/bin/sh
# Times hdrpeek on a 4 KiB image and on a 512 MiB sparse image in the same run and prints the
# ratio: hdrpeek reads only the first 4 KiB, so the ratio should stay near 1. Then times
# `hdrpeek --verify --json` over IMAGES sparse 8 MiB images against `cat` of the 1052672 bytes
# that the checksum needs from each, and prints that ratio: the checksum's own cost on top of
# reading those bytes.
# Last, the collection figures: `hdrpeek --hash --json` over 64 random images of 8 MiB against
# md5sum, on every processor and on one, and `hdrpeek --verify --json` over 1,000 valid images
# on every processor against one.
# Prints figures only; it is not a test. RUNS (default 1000), IMAGES (default 200), ROUNDS
# (default 5) and BUILD_DIR may be set.
set -eu
cd "$(dirname "$0")/.."
runs=${RUNS:-1000}
images=${IMAGES:-200}
# The figures read every byte (--no-cache).
. bench/hdrpeek_setup.sh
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

# Nanoseconds of one run of the command given.
time_once() {
    start=$(date +%s%N)
    "$@" >/dev/null </dev/null || true
    end=$(date +%s%N)
    echo $((end - start))
}

# Times `hdrpeek --verify --json` over $images images of 8 MiB against `cat` of the first
# 1052672 bytes of each, in alternating rounds; $1 names the images, $2 is a file that follows
# the sample's 4 KiB head in each (nothing leaves the rest of the 8 MiB sparse). The sample
# names a known chip, so every megabyte is checked (and found BAD, which changes no work).
compare_with_cat() {
    rm -rf "$tmp/images" "$tmp/heads"
    mkdir "$tmp/images" "$tmp/heads"
    i=0
    while [ "$i" -lt "$images" ]; do
        cat samples/sample.z64 "$2" >"$tmp/images/$i.z64"
        truncate -s 8M "$tmp/images/$i.z64"
        cat samples/sample.z64 "$2" >"$tmp/heads/$i.z64"
        truncate -s 1052672 "$tmp/heads/$i.z64"
        i=$((i + 1))
    done
    # Warms the page cache and makes sure that every image is really checked.
    checked=$("$hdrpeek" --no-cache --verify --json "$tmp"/images/*.z64 | grep -c '"status":"bad"' || true)
    [ "$checked" -eq "$images" ] || { echo "$checked of $images images checked" >&2; exit 1; }
    cat "$tmp"/heads/*.z64 >/dev/null

    verify=0
    plain=0
    for _ in $(seq "$rounds"); do
        verify=$((verify + $(time_once "$hdrpeek" --no-cache --verify --json "$tmp"/images/*.z64)))
        plain=$((plain + $(time_once cat "$tmp"/heads/*.z64)))
    done
    awk -v v="$verify" -v c="$plain" -v n="$rounds" -v k="$images" -v what="$1" 'BEGIN {
        printf "%d images of 8 MiB, %s, %d rounds\n", k, what, n
        printf "  hdrpeek --verify --json:       %7.1f ms per run, %6.1f us per image\n",
            v / n / 1e6, v / n / k / 1000
        printf "  cat of 1052672 bytes of each:  %7.1f ms per run, %6.1f us per image\n",
            c / n / 1e6, c / n / k / 1000
        printf "  ratio (hdrpeek / cat): %.3f\n", v / c
    }'
}

: >"$tmp/nothing"
compare_with_cat "sparse" "$tmp/nothing"
# Real images hold data of every kind, where a checksum step that branched would often guess
# wrong; random bytes show that cost, if there were one.
head -c 1048576 /dev/urandom >"$tmp/random"
compare_with_cat "the checked megabyte random" "$tmp/random"

# Nanoseconds of the fastest of $rounds runs of the command given: the least disturbed one.
best_of() {
    best=0
    for _ in $(seq "$rounds"); do
        took=$(time_once "$@")
        if [ "$best" -eq 0 ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$best"
}

processors=$(nproc)

# 64 images of 8 MiB, a third each in the three byte orders: a mark, then random bytes. One run
# of --hash reads each once and computes all three sums over the console's order; md5sum
# computes one sum over the bytes as they are.
rm -rf "$tmp/images" "$tmp/heads"
mkdir "$tmp/hashed"
i=0
while [ "$i" -lt 64 ]; do
    case $((i % 3)) in
    0) mark='\200\067\022\100' ext=z64 ;;
    1) mark='\067\200\100\022' ext=v64 ;;
    *) mark='\100\022\067\200' ext=n64 ;;
    esac
    { printf "$mark"; head -c $((8 * 1048576 - 4)) /dev/urandom; } >"$tmp/hashed/$i.$ext"
    i=$((i + 1))
done
hashed=$("$hdrpeek" --no-cache --hash --json "$tmp/hashed" | grep -c '"sha1"' || true)
[ "$hashed" -eq 64 ] || { echo "$hashed of 64 images hashed" >&2; exit 1; }
md5sum "$tmp"/hashed/* >/dev/null
hash_all=$(best_of "$hdrpeek" --no-cache --hash --json "$tmp/hashed")
hash_one=$(best_of taskset -c 0 "$hdrpeek" --no-cache --hash --json "$tmp/hashed")
md5_all=$(best_of md5sum "$tmp"/hashed/*)
md5_one=$(best_of taskset -c 0 md5sum "$tmp"/hashed/*)
rm -rf "$tmp/hashed"

# 1,000 valid 6102 images of 1052672 bytes, each under a name of its own: --verify checks each
# one's megabyte, on every processor and on one.
mkimage="$build/rom/tests/n64rom_mkimage"
[ -x "$mkimage" ] || cmake --build "$build" --target n64rom_mkimage >/dev/null
mkdir "$tmp/valid"
"$mkimage" good z64 "$tmp/good.z64"
truncate -s 1052672 "$tmp/good.z64"
i=0
while [ "$i" -lt 1000 ]; do
    cp "$tmp/good.z64" "$tmp/valid/Starfall $i (rev $((i % 7))).z64"
    i=$((i + 1))
done
valid=$("$hdrpeek" --no-cache --verify --json "$tmp/valid" | grep -c '"status":"ok"' || true)
[ "$valid" -eq 1000 ] || { echo "$valid of 1000 images checked OK" >&2; exit 1; }
verify_all=$(best_of "$hdrpeek" --no-cache --verify --json "$tmp/valid")
verify_one=$(best_of taskset -c 0 "$hdrpeek" --no-cache --verify --json "$tmp/valid")
rm -rf "$tmp/valid"

awk -v ha="$hash_all" -v ho="$hash_one" -v ma="$md5_all" -v mo="$md5_one" -v va="$verify_all" \
    -v vo="$verify_one" -v p="$processors" -v n="$rounds" 'BEGIN {
    printf "64 images of 8 MiB, warm cache, fastest of %d runs, %d processors\n", n, p
    printf "  hdrpeek --hash --json DIR:     %7.1f ms; on one processor %7.1f ms\n", ha / 1e6, ho / 1e6
    printf "  md5sum of the same files:      %7.1f ms; on one processor %7.1f ms\n", ma / 1e6, mo / 1e6
    printf "  ratio (hdrpeek / md5sum), every processor: %.3f\n", ha / ma
    printf "  ratio (hdrpeek / md5sum), one processor:   %.3f\n", ho / mo
    printf "1000 valid 6102 images of 1052672 bytes, fastest of %d runs\n", n
    printf "  hdrpeek --verify --json DIR:   %7.1f ms; on one processor %7.1f ms\n", va / 1e6, vo / 1e6
    printf "  ratio (every processor / one): %.3f\n", va / vo
}'

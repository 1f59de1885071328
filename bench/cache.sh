#!/bin/sh
# Times `hdrpeek -H --dat DAT DIR` with the image cache: over 64 images of 8 MiB loose plus the
# same 64 zipped, and over 5556 tiny images, each with --no-cache, with a cold cache (the run
# that writes it) and with a warm one, and prints the medians and the ratios to --no-cache. The
# images stay in the page cache throughout, so the figures show what the cache saves beyond the
# disk; on a slow disk the warm run saves more. Prints figures only; it is not a test. ROUNDS
# (default 5) and BUILD_DIR may be set.
set -eu
cd "$(dirname "$0")/.."
. bench/hdrpeek_setup.sh

# Each big image: a mark, then bytes drawn unevenly from a small alphabet, which deflate takes
# to about half (what real images do), in the three byte orders in turn; each tiny one a head
# and 4 KiB more. The DAT lists every big image, so each run looks all of them up.
python3 - "$tmp" <<'PY'
import hashlib, os, random, sys, zipfile
top = sys.argv[1]
marks = [b"\x80\x37\x12\x40", b"\x37\x80\x40\x12", b"\x40\x12\x37\x80"]
alphabet = bytes(range(0, 256, 7))
weights = [1.0 / (i + 1) for i in range(len(alphabet))]
os.makedirs(os.path.join(top, "big", "loose"))
os.makedirs(os.path.join(top, "big", "zipped"))
games = []
for i in range(64):
    rng = random.Random(i)
    data = marks[i % 3] + bytes(rng.choices(alphabet, weights, k=8 * 1048576 - 4))
    name = "img%02d.%s" % (i, ("z64", "v64", "n64")[i % 3])
    with open(os.path.join(top, "big", "loose", name), "wb") as f:
        f.write(data)
    with zipfile.ZipFile(os.path.join(top, "big", "zipped", "img%02d.zip" % i), "w",
                         zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr(name, data)
    games.append('<game name="g%02d"><rom name="%s" size="%d" sha1="%s"/></game>'
                 % (i, name, len(data), hashlib.sha1(data).hexdigest()))
with open(os.path.join(top, "n64.dat"), "w") as f:
    f.write('<?xml version="1.0"?>\n<datafile><header><name>bench</name></header>\n%s\n'
            '</datafile>\n' % "\n".join(games))
tiny = os.path.join(top, "tiny")
for i in range(5556):
    folder = os.path.join(tiny, "set%02d" % (i % 50))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "t%04d.z64" % i), "wb") as f:
        f.write(marks[0] + random.Random(i).randbytes(8192 - 4))
PY
# A cache trusts no file changed within two seconds of its read.
sleep 3

time_once() {
    start=$(date +%s%N)
    "$@" >/dev/null </dev/null || true
    end=$(date +%s%N)
    echo $((end - start))
}

median() {
    sort -n | awk '{ v[NR] = $1 }
        END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Medians of $rounds runs over DIR: --no-cache, cold (the cache removed before each) and warm.
measure() {
    dir=$1
    "$hdrpeek" --cache "$tmp/check.cache" -H --dat "$tmp/n64.dat" "$dir" >"$tmp/cold.out" || true
    "$hdrpeek" --cache "$tmp/check.cache" -H --dat "$tmp/n64.dat" "$dir" >"$tmp/warm.out" || true
    "$hdrpeek" --no-cache -H --dat "$tmp/n64.dat" "$dir" >"$tmp/none.out" || true
    cmp -s "$tmp/cold.out" "$tmp/none.out" && cmp -s "$tmp/warm.out" "$tmp/none.out" ||
        { echo "the runs over $dir print different bytes" >&2; exit 1; }
    none=$(for _ in $(seq "$rounds"); do
        time_once "$hdrpeek" --no-cache -H --dat "$tmp/n64.dat" "$dir"; done | median)
    cold=$(for _ in $(seq "$rounds"); do
        rm -f "$tmp/run.cache"
        time_once "$hdrpeek" --cache "$tmp/run.cache" -H --dat "$tmp/n64.dat" "$dir"; done | median)
    warm=$(for _ in $(seq "$rounds"); do
        time_once "$hdrpeek" --cache "$tmp/run.cache" -H --dat "$tmp/n64.dat" "$dir"; done | median)
    rm -f "$tmp/run.cache" "$tmp/check.cache"
    echo "$none $cold $warm"
}

"$hdrpeek" --no-cache -H --dat "$tmp/n64.dat" "$tmp/big" >/dev/null || true # the page cache
big=$(measure "$tmp/big")
"$hdrpeek" --no-cache -H --dat "$tmp/n64.dat" "$tmp/tiny" >/dev/null || true
tiny=$(measure "$tmp/tiny")

echo "$big $tiny" | awk -v n="$rounds" -v p="$(nproc)" '{
    printf "hdrpeek -H --dat DAT DIR, median of %d runs, %d processors,", n, p
    printf " images in the page cache\n"
    printf "64 images of 8 MiB loose + the same 64 zipped:\n"
    printf "  --no-cache %8.1f ms, cold %8.1f ms (%.3f), warm %8.1f ms (%.3f)\n",
        $1 / 1e6, $2 / 1e6, $2 / $1, $3 / 1e6, $3 / $1
    printf "5556 tiny images (8 KiB):\n"
    printf "  --no-cache %8.1f ms, cold %8.1f ms (%.3f), warm %8.1f ms (%.3f)\n",
        $4 / 1e6, $5 / 1e6, $5 / $4, $6 / 1e6, $6 / $4
}'

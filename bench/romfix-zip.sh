#!/bin/sh
# Times `romfix -t z64 -z -o OUT` over 64 loose images of 8 MiB (the archive bench's content, in
# the three byte orders) against `gzip -9` of each image on as many processes as processors
# (`printf '%s\n' *.z64 | xargs -P N -n 1 gzip -9 -k -f`), on every processor and on one
# (`taskset -c 0` for both); then the second run, which finds every zip already there, against
# the first; and romfix's peak memory. Prints the median of each and the ratios (the aims: at
# most 1.25 against gzip, at most 0.2 for the second run, under 32 MiB). Prints figures only; it
# is not a test. ROUNDS (default 5) and BUILD_DIR may be set; TMPDIR chooses the disk.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/default}
rounds=${ROUNDS:-5}
case $build in
/*) ;;
*) build="$(pwd)/$build" ;;
esac
romfix="$build/fixer/romfix"

if [ ! -x "$romfix" ]; then
    [ -f "$build/build.ninja" ] || cmake --preset default >/dev/null
    cmake --build "$build" --target romfix >/dev/null
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/romfix-zip-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
# A home of its own, so that no run reads or leaves an image cache of the user's.
HOME="$tmp/home"
export HOME
unset XDG_CACHE_HOME
mkdir "$tmp/loose"

# All named .z64, so that one pattern gives gzip every image too.
python3 bench/bench_images.py loose "$tmp/loose"
cat "$tmp"/loose/* >/dev/null
processors=$(nproc)

# elapsed COMMAND...: the whole command's wall time in nanoseconds.
elapsed() {
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 </dev/null || true
    end=$(date +%s%N)
    echo $((end - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

gzip_all() {
    (cd "$tmp/loose" && printf '%s\n' *.z64 | $wrap xargs -P "$1" -n 1 gzip -9 -k -f)
    rm -f "$tmp"/loose/*.gz
}
romfix_all() { $wrap "$romfix" -t z64 -z -o "$tmp/out" "$tmp"/loose/*.z64; }

for mode in all one; do
    wrap=""
    jobs=$processors
    if [ "$mode" = one ]; then
        wrap="taskset -c 0"
        jobs=1
    fi
    : >"$tmp/gzip.$mode"
    : >"$tmp/first.$mode"
    : >"$tmp/second.$mode"
    # Rounds alternate, so that a slow spell of the machine hits both alike.
    for _ in $(seq "$rounds"); do
        elapsed gzip_all "$jobs" >>"$tmp/gzip.$mode"
        rm -rf "$tmp/out"
        elapsed romfix_all >>"$tmp/first.$mode"
        elapsed romfix_all >>"$tmp/second.$mode"
    done
    written=$(find "$tmp/out" -name '*.zip' | wc -l)
    [ "$written" -eq 64 ] || { echo "$written of 64 zips written" >&2; exit 1; }
    gzip_ns=$(median <"$tmp/gzip.$mode")
    first_ns=$(median <"$tmp/first.$mode")
    second_ns=$(median <"$tmp/second.$mode")
    awk -v g="$gzip_ns" -v f="$first_ns" -v s="$second_ns" -v m="$mode" -v p="$processors" \
        -v n="$rounds" 'BEGIN {
        printf "%s (%d processors), median of %d rounds:\n", m == "all" ? "every processor" : \
            "taskset -c 0", m == "all" ? p : 1, n
        printf "  xargs -P gzip -9 -k -f:      %8.0f ms\n", g / 1e6
        printf "  romfix -t z64 -z -o OUT:     %8.0f ms   ratio %.2f\n", f / 1e6, f / g
        printf "  again, all already there:    %8.0f ms   ratio %.2f of the first\n", s / 1e6, s / f
    }'
done

# The largest resident size of one whole run, from the kernel's account of the child.
rm -rf "$tmp/out"
python3 - "$romfix" "$tmp" <<'PY'
import resource, subprocess, sys, glob
romfix, tmp = sys.argv[1], sys.argv[2]
subprocess.run([romfix, "-t", "z64", "-z", "-o", tmp + "/out"] + sorted(glob.glob(tmp + "/loose/*.z64")),
               stdout=subprocess.DEVNULL, check=True)
print("peak memory of romfix -t z64 -z -o OUT: %.1f MiB"
      % (resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024))
PY

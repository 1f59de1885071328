#!/bin/sh
# Times `romfix -t z64` converting a 64 MiB .v64 image against `cat IMAGE >NEW && sync NEW`,
# the plain copy that any safe write costs at least, and prints both and their ratio (at most
# 1.3 is the aim). Each round removes its output first; rounds alternate, so that a slow spell of
# the disk hits both alike, and the image stays in the page cache throughout. Also prints the
# largest resident size of romfix for a 64 MiB and a 512 MiB image, which must not grow with it.
# Prints figures only; it is not a test. ROUNDS (default 5) and BUILD_DIR may be set; TMPDIR
# chooses the disk.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/default}
rounds=${ROUNDS:-5}
romfix="$build/fixer/romfix"
mkimage="$build/rom/tests/n64rom_mkimage"

if [ ! -x "$romfix" ] || [ ! -x "$mkimage" ]; then
    [ -f "$build/build.ninja" ] || cmake --preset default >/dev/null
    cmake --build "$build" --target romfix n64rom_mkimage >/dev/null
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/romfix-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
# A home of its own, so that no run reads or leaves an image cache of the user's.
HOME="$tmp/home"
export HOME
unset XDG_CACHE_HOME
# A real image head, then random bytes: nothing for a file system to compress or skip.
"$mkimage" sample v64 "$tmp/head.v64"
{
    cat "$tmp/head.v64"
    head -c $((64 * 1024 * 1024 - 4096)) /dev/urandom
} >"$tmp/image.v64"
cat "$tmp/image.v64" >/dev/null

now() { date +%s%N; }
copy=0
fix=0
for _ in $(seq "$rounds"); do
    rm -f "$tmp/copy.v64"
    start=$(now)
    cat "$tmp/image.v64" >"$tmp/copy.v64" && sync "$tmp/copy.v64"
    copy=$((copy + $(now) - start))
    rm -f "$tmp/image.z64"
    start=$(now)
    "$romfix" -t z64 "$tmp/image.v64" >/dev/null
    fix=$((fix + $(now) - start))
done

awk -v c="$copy" -v f="$fix" -v n="$rounds" 'BEGIN {
    printf "64 MiB image, %d rounds each\n", n
    printf "cat IMAGE >NEW && sync NEW: %8.1f ms\n", c / n / 1e6
    printf "romfix -t z64 IMAGE:        %8.1f ms\n", f / n / 1e6
    printf "ratio:                      %8.2f\n", f / c
}'

# The largest resident size, from GNU time when it is there.
if [ -x /usr/bin/time ]; then
    rm -f "$tmp/image.z64"
    small=$(/usr/bin/time -f %M "$romfix" -t z64 "$tmp/image.v64" 2>&1 >/dev/null)
    truncate -s 512M "$tmp/image.v64"
    rm -f "$tmp/image.z64"
    large=$(/usr/bin/time -f %M "$romfix" -t z64 "$tmp/image.v64" 2>&1 >/dev/null)
    echo "largest resident size: $small KiB for 64 MiB, $large KiB for 512 MiB"
fi

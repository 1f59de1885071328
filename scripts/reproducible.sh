#!/bin/sh
# Builds the programs twice, in this checkout and in a copy of its sources at another path, with
# the same SOURCE_DATE_EPOCH, natively and for Windows, and checks that the binaries are
# byte-identical and that hdrpeek's banner shows the day of SOURCE_DATE_EPOCH. The preset
# release keeps debug information, which records source and build paths, so the check covers
# the prefix maps too. The copy is always built afresh; in the checkout, build/release and
# build/release-windows are brought up to date, so that a release build made just before with
# the same SOURCE_DATE_EPOCH (the package's, in CI) is the first of the two.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh g++-mingw-w64-x86-64 libgcrypt-mingw-w64-dev libz-mingw-w64-dev
# A day far from today by default, so that a banner dated by the clock cannot pass.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1122854400}
export SOURCE_DATE_EPOCH

scratch=$(mktemp -d "${TMPDIR:-/tmp}/reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/copy"
tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$scratch/copy"
for tree in "$PWD" "$scratch/copy"; do
    (
        cd "$tree"
        cmake --preset release >/dev/null
        cmake --build --preset release >/dev/null
        cmake --preset release -B build/release-windows \
            -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" >/dev/null
        cmake --build build/release-windows >/dev/null
    )
done

failures=0
for binary in release/optimizer/brindle release/inspector/hdrpeek release/fixer/romfix \
    release-windows/optimizer/brindle.exe release-windows/inspector/hdrpeek.exe \
    release-windows/fixer/romfix.exe; do
    first="build/$binary"
    second="$scratch/copy/build/$binary"
    if cmp "$first" "$second"; then
        echo "identical: $binary ($(wc -c <"$first") bytes)"
    else
        failures=$((failures + 1))
        for tree in "$PWD" "$scratch/copy"; do
            grep -c -a "$tree" "$tree/build/$binary" >/dev/null &&
                echo "$binary holds the path $tree" >&2
        done
    fi
done

date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%b %e %Y')
banner=$(build/release/inspector/hdrpeek </dev/null | head -n 1)
if [ "$banner" = "<< Cartoscope V1.9a by Vexmoor >> * $date *" ]; then
    echo "hdrpeek's banner shows $date"
else
    echo "hdrpeek's banner is '$banner', expected the date $date" >&2
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]

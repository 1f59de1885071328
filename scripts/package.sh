#!/bin/sh
# Builds the Debian package (preset deb: release build, then cpack -G DEB), checks its metadata
# and file list, unpacks it into a scratch root and runs the programs from there on the samples.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh dpkg-dev
# The banner date of hdrpeek and every file date follow this, so the package is reproducible.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH

rm -rf build/release/packages
cmake --workflow --preset deb
set -- build/release/packages/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "expected one .deb in build/release/packages" >&2; exit 1; }
deb=$1
echo "--- $deb"
dpkg-deb --info "$deb"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
    got=$(field "$1")
    [ "$got" = "$2" ] || fail "field $1 is '$got', expected '$2'"
}

version=$(sed -n 's/^project(n64tools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
expect_field Package n64tools
expect_field Version "$version"
expect_field Architecture "$(dpkg --print-architecture)"
expect_field Section utils
expect_field Priority optional
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Depends | grep -q '^libc6 \|, libc6 ' || fail "Depends lacks libc6: $(field Depends)"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long text"

# Exactly these files, nothing from the tests or the build tree.
root=$(mktemp -d "${TMPDIR:-/tmp}/deb-root.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort >"$root/files"
printf '%s\n' ./usr/bin/brindle ./usr/bin/hdrpeek ./usr/bin/romfix \
    ./usr/share/doc/n64tools/LICENSE ./usr/share/doc/n64tools/README.md \
    ./usr/share/man/man1/brindle.1 ./usr/share/man/man1/hdrpeek.1 \
    ./usr/share/man/man1/romfix.1 | sort |
    diff -u - "$root/files" || fail "file list differs (- expected, + in the package)"
dpkg-deb -x "$deb" "$root"
# A program that links the hash library, the XML parser or zlib (which inflates archives) needs
# its package, which shlibdeps must have named.
for program in hdrpeek romfix; do
    for pair in libgcrypt:libgcrypt20 libpugixml:libpugixml1v5 libz.so:zlib1g; do
        if readelf -d "$root/usr/bin/$program" | grep -q "NEEDED.*${pair%%:*}"; then
            field Depends | grep -q "${pair#*:}" || fail "Depends lacks ${pair#*:}: $(field Depends)"
        fi
    done
done
readelf -d "$root/usr/bin/hdrpeek" | grep -q "NEEDED.*libz.so" || fail "hdrpeek does not link zlib"
for page in brindle hdrpeek romfix; do
    cmp -s "docs/man/$page.1" "$root/usr/share/man/man1/$page.1" || fail "$page.1 differs"
done

# Runs one installed program with standard input at its end; checks its exit code and stdout.
run() { # expected-status expected-stdout program args...
    want_status=$1 want_stdout=$2
    shift 2
    status=0
    "$@" >"$root/stdout" </dev/null || status=$?
    [ "$status" -eq "$want_status" ] || fail "$* exited $status, expected $want_status"
    cmp -s "$want_stdout" "$root/stdout" || {
        fail "$* printed something else:"
        diff -u "$want_stdout" "$root/stdout" >&2 || true
    }
}

run 0 optimizer/testdata/sample.stdout "$root/usr/bin/brindle" samples/sample.rdb "$root/out.rdb"
cmp -s optimizer/testdata/sample.expected "$root/out.rdb" || fail "brindle's output differs"

date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%b %e %Y')
sed -e "s|@BUILD_DATE@|$date|" -e "s|@IMAGE@|samples/sample.z64|" \
    -e "s|@ROM_FORMAT@|Big Endian [A B C D]|" \
    inspector/testdata/sample.expected >"$root/hdrpeek.expected"
run 0 "$root/hdrpeek.expected" "$root/usr/bin/hdrpeek" samples/sample.z64
printf '%s\n' "<< Cartoscope V1.9a by Vexmoor >> * $date *" "missing.z64 not found" \
    >"$root/missing.expected"
run 1 "$root/missing.expected" "$root/usr/bin/hdrpeek" missing.z64

# romfix writes the sample in another order, which reads back as the same image.
printf '%s\n' "samples/sample.z64 -> $root/sample.v64" >"$root/romfix.expected"
run 0 "$root/romfix.expected" "$root/usr/bin/romfix" -t v64 -o "$root" samples/sample.z64
printf '%s\n' "$root/sample.v64 -> $root/sample.z64" >"$root/romfix.expected"
run 0 "$root/romfix.expected" "$root/usr/bin/romfix" -t z64 "$root/sample.v64"
cmp -s samples/sample.z64 "$root/sample.z64" || fail "romfix's image differs"

if [ "$failures" -ne 0 ]; then
    echo "$deb: $failures check(s) failed" >&2
    exit 1
fi
echo "$deb: metadata, file list and the programs checked"

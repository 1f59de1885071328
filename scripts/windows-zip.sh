#!/bin/sh
# Builds the Windows release archive (preset zip: the windows build, then cpack -G ZIP), checks
# its name and file list, the manuals' CR LF line ends and every program's version information,
# unpacks it into a scratch folder and runs the programs from there under wine on the samples.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh g++-mingw-w64-x86-64 libgcrypt-mingw-w64-dev libz-mingw-w64-dev wine wine64 unzip
# The banner date of hdrpeek follows this, so the programs in the archive are reproducible.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH

rm -rf build/windows/packages
cmake --workflow --preset zip
version=$(sed -n 's/^project(n64tools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=n64tools-$version-win64
zip=build/windows/packages/$name.zip
[ -f "$zip" ] || { echo "expected $zip" >&2; exit 1; }
echo "--- $zip"

root=$(mktemp -d "${TMPDIR:-/tmp}/zip-root.XXXXXX")
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/wineprefix.XXXXXX")
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$root" "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Exactly these files in one folder, nothing from the tests or the build tree.
unzip -Z1 "$zip" | grep -v '/$' | sort >"$root/files"
printf "$name/%s\n" brindle.exe brindle.txt hdrpeek.exe hdrpeek.txt romfix.exe romfix.txt \
    LICENSE README.md \
    libgcrypt-20.dll libgpg-error-0.dll LGPL-2.1.txt libgcrypt-copyright.txt \
    libgpg-error-copyright.txt | sort |
    diff -u - "$root/files" || fail "file list differs (- expected, + in the archive)"
unzip -q "$zip" -d "$root"
dir=$root/$name
for file in README.md LICENSE; do
    cmp -s "$file" "$dir/$file" || fail "$file differs"
done
# Each manual: the rendered page (SYNOPSIS and usage line), plain text, every line ended by CR LF.
cr=$(printf '\r')
bs=$(printf '\b')
for program in brindle hdrpeek romfix; do
    text=$dir/$program.txt
    grep -q "^SYNOPSIS$cr\$" "$text" && grep -q "^ *$program " "$text" ||
        fail "$program.txt is not the rendered page"
    if grep -q "[^$cr]\$" "$text" || grep -q '^$' "$text"; then fail "$program.txt has a line without CR LF"; fi
    if grep -q "$bs" "$text"; then fail "$program.txt holds overstrike sequences"; fi
    cmake -DEXE="$dir/$program.exe" -DPROGRAM="$program" -DVERSION="$version" \
        "-DCOPYRIGHT=$(grep -m 1 '^Copyright ' LICENSE)" \
        -P cmake/check-version-resource.cmake || fail "$program.exe: version information"
done

# One wine server for all runs, started outside them so that none waits for another's.
wineserver -p
setarch -R wine cmd /c exit >/dev/null 2>&1

# Runs one unpacked program under wine with standard input at its end, without address
# randomisation as the tests do (cmake/mingw-w64.cmake says why); checks its exit code and
# standard output.
run() { # expected-status expected-stdout program args...
    want_status=$1 want_stdout=$2
    shift 2
    status=0
    setarch -R wine "$@" >"$root/stdout" </dev/null || status=$?
    [ "$status" -eq "$want_status" ] || fail "$* exited $status, expected $want_status"
    cmp -s "$want_stdout" "$root/stdout" || {
        fail "$* printed something else:"
        diff -u "$want_stdout" "$root/stdout" >&2 || true
    }
}

run 0 optimizer/testdata/sample.stdout "$dir/brindle.exe" samples/sample.rdb "$root/out.rdb"
# On Windows every line of the output ends in CR LF.
sed "s/\$/$cr/" optimizer/testdata/sample.expected >"$root/out.expected"
cmp -s "$root/out.expected" "$root/out.rdb" || fail "brindle's output differs"

date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%b %e %Y')
sed -e "s|@BUILD_DATE@|$date|" -e "s|@IMAGE@|samples/sample.z64|" \
    -e "s|@ROM_FORMAT@|Big Endian [A B C D]|" \
    inspector/testdata/sample.expected >"$root/hdrpeek.expected"
run 0 "$root/hdrpeek.expected" "$dir/hdrpeek.exe" samples/sample.z64
printf '%s\n' "<< Cartoscope V1.9a by Vexmoor >> * $date *" "missing.z64 not found" \
    >"$root/missing.expected"
run 1 "$root/missing.expected" "$dir/hdrpeek.exe" missing.z64

# romfix writes the sample in another order, which reads back as the same image.
cp samples/sample.z64 "$root/sample.z64"
(
    cd "$root" || exit 1
    printf '%s\n' "sample.z64 -> sample.v64" >romfix.expected
    run 0 romfix.expected "$dir/romfix.exe" -t v64 sample.z64
    printf '%s\n' "sample.v64 -> out/sample.z64" >romfix.expected
    mkdir out
    run 0 romfix.expected "$dir/romfix.exe" -t z64 -o out sample.v64
    cmp -s sample.z64 out/sample.z64 || fail "romfix's image differs"
    exit "$failures"
) || failures=$((failures + 1))

if [ "$failures" -ne 0 ]; then
    echo "$zip: $failures check(s) failed" >&2
    exit 1
fi
echo "$zip: file list, manuals, version information and the programs checked"

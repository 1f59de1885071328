#!/bin/sh
# Cross-builds brindle.exe and hdrpeek.exe with mingw-w64 (preset windows) and runs the whole
# test suite under wine, in a fresh wine prefix with one wine server kept running throughout.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh g++-mingw-w64-x86-64 libgcrypt-mingw-w64-dev libz-mingw-w64-dev wine wine64

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/wineprefix.XXXXXX")
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# Started here and not from a test: every test then takes hundredths of a second instead of
# seconds, and ctest never waits on a server that a test left behind.
wineserver -p
# Without address randomisation, as the tests run wine (cmake/mingw-w64.cmake says why).
setarch -R wine cmd /c exit >/dev/null 2>&1

scripts/workflow.sh windows

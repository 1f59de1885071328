#!/bin/sh
# Counts the starts of the smallest Windows program that fail under wine, with the kernel's
# address randomisation and without it (setarch -R, as the Windows tests run wine). Debian's wine
# loader sits at a fixed address and the kernel puts the heap at random in the gigabyte above it;
# now and then the heap covers the address where wine maps the shared user data, and the start
# ends with status 1 and "failed to map the shared user data" before the program runs. Last, a
# heap grown over that page on purpose fails every start.
#
#   bench/wine-starts.sh [STARTS [LOOPS]]    (STARTS each way, 10000 by default, in LOOPS loops)
set -eu
starts=${1:-10000}
loops=${2:-8}
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-starts.XXXXXX")
WINEPREFIX=$work/prefix
# Only wine's errors on memory, which name the failure; the program's own output is one line.
WINEDEBUG=-all,err+virtual
export WINEPREFIX WINEDEBUG
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

cat >"$work/hello.c" <<'EOF'
#include <stdio.h>
int main(void) {
    fputs("hello\n", stderr);
    return 0;
}
EOF
x86_64-w64-mingw32-gcc -O2 -o "$work/hello.exe" "$work/hello.c"
# The cause shown on purpose: without randomisation the heap starts at 0x7d005000, and 48 MiB
# more reach past 0x7ffe0000, the page of the shared user data.
cat >"$work/grow.c" <<'EOF'
#include <unistd.h>
__attribute__((constructor)) static void grow(void) { sbrk(48 << 20); }
EOF
cc -shared -fPIC -O2 -o "$work/grow.so" "$work/grow.c"
printf 'hello\r\n' >"$work/want"
mkdir -p "$WINEPREFIX"
wineserver -p
setarch -R wine cmd /c exit >/dev/null 2>&1

# loop ID COUNT [PREFIX...]: COUNT starts, one line per start that failed.
loop() {
    id=$1 count=$2
    shift 2
    i=0
    while [ "$i" -lt "$count" ]; do
        status=0
        "$@" wine "$work/hello.exe" >/dev/null 2>"$work/err.$id" </dev/null || status=$?
        if [ "$status" -ne 0 ] || ! cmp -s "$work/want" "$work/err.$id"; then
            printf 'status %s: %s\n' "$status" "$(tr -d '\r\n' <"$work/err.$id")"
        fi
        i=$((i + 1))
    done
}

# measure NAME [PREFIX...]: the failed starts of STARTS, and how many named the shared user data.
measure() {
    name=$1
    shift
    each=$((starts / loops))
    id=0
    while [ "$id" -lt "$loops" ]; do
        loop "$id" "$each" "$@" >"$work/failed.$id" &
        id=$((id + 1))
    done
    wait
    cat "$work"/failed.* >"$work/failed"
    rm -f "$work"/failed.*
    printf '%-28s %6d starts %4d failed %4d of them on the shared user data\n' "$name" \
        $((each * loops)) "$(wc -l <"$work/failed")" \
        "$(grep -c 'failed to map the shared user data' "$work/failed" || true)"
}

measure "randomised (plain wine)"
measure "not randomised (setarch -R)" setarch -R
starts=$loops
measure "heap grown over the page" env LD_PRELOAD="$work/grow.so" setarch -R

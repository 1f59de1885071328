#!/bin/sh
# Builds the preset memcheck and runs `ctest -T memcheck`: every test under valgrind, and the
# programs under valgrind inside their whole-program cases (romfix's cases of a failing write and
# a signal, which need the program itself, aside). The sweep over cut images is left
# out: its 12288 runs of hdrpeek would take an hour under valgrind, and the other builds run it.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh valgrind
cmake --preset memcheck >/dev/null
cmake --build --preset memcheck

log=build/memcheck/memcheck.log
status=0
(cd build/memcheck && ctest -T memcheck -LE sweep -j"$(nproc)" --output-on-failure \
    --no-tests=error) >"$log" 2>&1 || status=$?
cat "$log"
# ctest passes a test whose valgrind log holds defects and only lists them in its summary, so a
# listed defect fails the step too.
if sed -n '/^Memory checking results:/,$p' "$log" | grep -q ' - [0-9]'; then
    echo "memcheck: valgrind found defects"
    status=1
fi
exit "$status"

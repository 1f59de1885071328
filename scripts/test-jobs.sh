#!/bin/sh
# Prints how many tests CI runs at once: one for every processor, four at the least, because a
# test that waits on a program under wine, in a terminal or between its runs under valgrind
# leaves its processor to another meanwhile.
set -eu
jobs=$(nproc)
[ "$jobs" -ge 4 ] || jobs=4
echo "$jobs"

#!/bin/sh
# Runs the steps of a workflow preset with a test step (default, windows, asan, tsan):
# configure, build, then the tests with a job for every processor, where `cmake --workflow`
# would run the test preset's four. Four at the least, because a test that waits on a program
# under wine or in a terminal leaves its processor to another meanwhile.
set -eu
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: scripts/workflow.sh PRESET" >&2; exit 1; }
jobs=$(nproc)
[ "$jobs" -ge 4 ] || jobs=4
cmake --preset "$1"
cmake --build --preset "$1"
ctest --preset "$1" -j "$jobs"

#!/bin/sh
# Runs the steps of a workflow preset with a test step (default, windows, asan, tsan):
# configure, build, then the tests with as many jobs as scripts/test-jobs.sh says, where
# `cmake --workflow` would run the test preset's four.
set -eu
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: scripts/workflow.sh PRESET" >&2; exit 1; }
cmake --preset "$1"
cmake --build --preset "$1"
ctest --preset "$1" -j "$(scripts/test-jobs.sh)"

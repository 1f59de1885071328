#!/bin/sh
# Runs one CI step, `ci-step.sh NAME COMMAND...`, and prints how long it took.
set -u
name=$1
shift
echo "== $name"
start=$(date +%s)
status=0
"$@" || status=$?
took=$(($(date +%s) - start))
if [ "$status" -ne 0 ]; then
    echo "== $name FAILED (status $status) after $took s"
    exit "$status"
fi
echo "== $name passed in $took s"

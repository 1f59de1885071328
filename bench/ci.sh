#!/bin/sh
# Runs .ci/run in a fresh clone, pinned to processors 0 and 1 as a small CI machine would be, and
# prints each step's time, how many tests each test step ran and, for the test steps (default,
# windows, asan, memcheck), their ten slowest tests, from the logs that ctest keeps (and
# memcheck's five slowest valgrind runs). Prints
# figures only; it is not a test. Usage: bench/ci.sh [commit] (default HEAD); CI_CPUS (default
# 0,1) is the taskset list, or "all" for every processor; KEEP=1 keeps the clone and its log.
set -eu
cd "$(dirname "$0")/.."
commit=$(git rev-parse "${1:-HEAD}")
cpus=${CI_CPUS:-0,1}
work=$(mktemp -d "${TMPDIR:-/tmp}/ci-bench.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
    trap 'echo "clone and log kept in $work"' EXIT
else
    trap 'rm -rf "$work"' EXIT
fi
trap 'exit 1' INT TERM

git clone -q --no-checkout "$PWD" "$work/n64tools"
git -C "$work/n64tools" checkout -q "$commit"
echo "commit $(git log -1 --format='%h %cd' --date=iso "$commit"), processors: $cpus"
if [ "$cpus" = all ]; then pin=""; else pin="taskset -c $cpus"; fi
status=0
# shellcheck disable=SC2086 # $pin is a command and its arguments, or nothing
$pin "$work/n64tools/.ci/run" >"$work/ci.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 80 "$work/ci.log"
    echo ".ci/run FAILED with status $status"
fi

echo "--- steps"
sed -n 's/^=== \([a-z]*\): \(passed in\|FAILED after\) \([0-9]*\) s$/\1 \3 \2/p' "$work/ci.log" |
    awk '{ printf "%-14s %5d s%s\n", $1, $2, $3 == "FAILED" ? "  FAILED" : ""; total += $2 }
        END { printf "%-14s %5d s (%d min %d s)\n", "total", total, total / 60, total % 60 }'

echo "--- tests run by each step"
awk '/^=== [a-z]+: / && !/passed in|FAILED after/ { step = $2; sub(":", "", step) }
    /tests passed, [0-9]+ tests? failed out of [0-9]+/ {
        if (!(step in count)) order[++n] = step
        count[step] += $NF
    }
    /^memcheck: [0-9]+ tests of our own programs in / {
        if (!(step in count)) order[++n] = step
        count[step] += $2
    }
    END { for (i = 1; i <= n; i++) printf "%-14s %5d\n", order[i], count[order[i]] }' "$work/ci.log"
grep '^=== total' "$work/ci.log" || true

# ctest writes one block per test into its log as each test ends, with its time.
slowest() { # step log...
    step=$1
    shift
    logs=""
    for log in "$@"; do [ -f "$log" ] && logs="$logs $log"; done
    [ -n "$logs" ] || { echo "--- $step: no ctest log"; return; }
    echo "--- $step: the ten slowest tests (seconds)"
    # shellcheck disable=SC2086 # one log a word; the paths hold no blanks
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
        /^Test time = / { printf "%8.2f  %s\n", $4, name }' $logs | sort -rn | head -n 10
}
build=$work/n64tools/build
slowest default "$build"/default/Testing/Temporary/LastTest.log
slowest windows "$build"/windows/Testing/Temporary/LastTest.log
slowest asan "$build"/asan/Testing/Temporary/LastTest.log
# The whole-program cases run as plain tests there; the test programs' valgrind runs, of several
# tests each, print their own times.
slowest memcheck "$build"/memcheck/Testing/Temporary/LastTest.log
echo "--- memcheck: the five slowest valgrind runs of the test programs (seconds)"
sed -n 's/^memcheck: \(.*\): passed in \([0-9.]*\) s$/\2  \1/p' "$work/ci.log" |
    sort -rn | head -n 5
exit "$status"

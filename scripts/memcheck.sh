#!/bin/sh
# Builds the preset memcheck and runs every test with valgrind: our test programs under valgrind
# by scripts/memcheck_runs.py, and the programs under valgrind inside their whole-program cases
# (romfix's cases of a failing write and a signal, which need the program itself, aside). The
# sweep over cut images is left out: its 12288 runs of hdrpeek would take an hour under
# valgrind, and the other builds run it. valgrind runs without full reports (the origins of
# uninitialised values, the inlined functions in stacks), which find nothing more at nearly
# twice the time; a group of tests that fails runs again with them, so that the log tells where
# such a value came from.
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh valgrind
cmake --preset memcheck -DMEMCHECK_FULL_REPORTS=OFF >/dev/null
cmake --build --preset memcheck

log=build/memcheck/memcheck.log
status=0
# Where a test's command is a tool of the system (cmake running a whole-program case's script,
# which runs the programs), valgrind around it would check the tool alone and make each case
# seconds slower, while the programs inside run under valgrind all the same, as their launcher,
# whose error exit code fails the case. So those tests run as plain tests, and those whose
# command is one of our own programs (the GoogleTest programs, the fuzz replays) under valgrind
# by scripts/memcheck_runs.py, last, so that its summary ends the log.
(cd build/memcheck && ctest --show-only=json-v1) >build/memcheck/tests.json
python3 - build/memcheck <<'PY'
import json, os, sys
build = os.path.realpath(sys.argv[1])
with open(os.path.join(build, "tests.json"), encoding="utf-8") as f:
    tests = json.load(f)["tests"]
own, tools = [], []
for number, test in enumerate(tests, 1):
    labels = [label for p in test.get("properties", []) if p["name"] == "LABELS"
              for label in p["value"]]
    if any("sweep" in label for label in labels):
        continue
    command = test.get("command") or [""]
    ours = os.path.realpath(command[0]).startswith(build + os.sep)
    (own if ours else tools).append(str(number))
# ctest -I: no range (0,0,0), then the tests' numbers; the sweeps are left out here, since ctest
# 3.25 numbers the tests otherwise when -I and -LE come together.
for name, numbers in (("own", own), ("tools", tools)):
    with open(os.path.join(build, name + ".tests"), "w", encoding="utf-8") as f:
        f.write("0,0,0," + ",".join(numbers) + "\n" if numbers else "")
PY
jobs=$(scripts/test-jobs.sh)
run_group() { # own|tools: runs the group's tests, writing to standard output
    if [ "$1" = own ]; then
        python3 scripts/memcheck_runs.py build/memcheck "$jobs"
    else
        (cd build/memcheck && ctest -I tools.tests -j"$jobs" --output-on-failure --no-tests=error)
    fi
}

: >"$log"
failed=""
for group in tools own; do
    # An empty list would select every test.
    [ -s "build/memcheck/$group.tests" ] || continue
    group_log=build/memcheck/memcheck.$group.log
    run_group "$group" >"$group_log" 2>&1 || failed="$failed $group"
    cat "$group_log" >>"$log"
done
if [ -n "$failed" ]; then
    status=1
    echo "memcheck: once more with full reports:$failed" >>"$log"
    cmake --preset memcheck -DMEMCHECK_FULL_REPORTS=ON >/dev/null
    for group in $failed; do run_group "$group" >>"$log" 2>&1 || true; done
fi
cat "$log"
exit "$status"

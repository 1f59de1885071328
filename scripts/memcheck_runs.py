"""Runs our own test programs under valgrind, as scripts/memcheck.sh asks: the GoogleTest tests of
one program with the same environment and folder share a valgrind run, a few dozen runs in all
rather than one a test, since valgrind's start costs more than most tests; the fuzz replays run
alone. Each test runs with its CTest test's arguments, environment and folder, by its name in
the run's filter.

    memcheck_runs.py BUILD JOBS

BUILD holds tests.json (`ctest --show-only=json-v1`) and own.tests (the tests' numbers, after
"0,0,0,"); valgrind and its options are the build's MEMORYCHECK_COMMAND and
MEMORYCHECK_COMMAND_OPTIONS, with -q. A run fails when valgrind reports anything or exits with
an error, or when any of its tests did not pass. Prints each run's result, the log of each
failed run and a last line with the counts; exits 1 on a failure."""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

# Tests of one program in one valgrind run at most: enough runs for every processor, few enough
# that valgrind's start is paid a few dozen times.
TESTS_A_RUN = 12
# CTest's own default limit of a test, for a run that hangs.
TIMEOUT_SECONDS = 1500
VALGRIND_LINE = re.compile(rb"^==\d+== ", re.MULTILINE)

build, jobs = sys.argv[1], int(sys.argv[2])
work = os.path.abspath(os.path.join(build, "memcheck-runs"))
os.makedirs(work, exist_ok=True)


def cache_value(name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    sys.exit("memcheck: %s is not in the build's cache" % name)


valgrind = [cache_value("MEMORYCHECK_COMMAND"), "-q"] + shlex.split(
    cache_value("MEMORYCHECK_COMMAND_OPTIONS"))

with open(os.path.join(build, "tests.json"), encoding="utf-8") as f:
    tests = json.load(f)["tests"]
with open(os.path.join(build, "own.tests"), encoding="utf-8") as f:
    numbers = [int(n) for n in f.read().strip().split(",")[3:] if n]


def test_property(test, name, default):
    for p in test.get("properties", []):
        if p["name"] == name:
            return p["value"]
    return default


# Groups: the tests that may share a run, by program, other arguments, environment and folder.
groups = {}
singles = []
for number in numbers:
    test = tests[number - 1]
    command = test["command"]
    env = tuple(test_property(test, "ENVIRONMENT", []))
    folder = test_property(test, "WORKING_DIRECTORY", build)
    filters = [a for a in command[1:] if a.startswith("--gtest_filter=")]
    if len(filters) == 1:
        rest = tuple(a for a in command[1:] if a not in filters)
        key = (command[0], rest, env, folder)
        groups.setdefault(key, []).append((test["name"], filters[0].split("=", 1)[1]))
    else:
        singles.append((test["name"], command, env, folder))

# A run: (label, command, environment, folder, names of its tests, gtest names or None).
runs = []
for (program, rest, env, folder), members in groups.items():
    count = (len(members) + TESTS_A_RUN - 1) // TESTS_A_RUN
    # Every count-th test, so that the slow tests of one suite spread over the runs.
    for k in range(count):
        part = members[k::count]
        runs.append(("%s %d/%d" % (os.path.basename(program), k + 1, count),
                     [program, "--gtest_filter=" + ":".join(g for _, g in part)] + list(rest),
                     env, folder, [n for n, _ in part], [g for _, g in part]))
for name, command, env, folder in singles:
    runs.append((name, command, env, folder, [name], None))


def gtest_results(path):
    """The gtest name of each test in the XML report, with 'passed', 'skipped' or 'failed'."""
    results = {}
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        name = case.get("classname") + "." + case.get("name")
        if case.find("failure") is not None or case.find("error") is not None:
            results[name] = "failed"
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            results[name] = "skipped"
        elif case.get("status") == "run":
            results[name] = "passed"
    return results


def run(index):
    _, command, env, folder, _, gtest_names = runs[index]
    log = os.path.join(work, "run-%d.log" % index)
    report = os.path.join(work, "run-%d.xml" % index)
    if os.path.exists(report):
        os.remove(report)
    extra = ["--gtest_output=xml:" + report] if gtest_names else []
    environment = dict(os.environ)
    environment.update(e.split("=", 1) for e in env)
    start = time.monotonic()
    problems = []
    try:
        done = subprocess.run(valgrind + command + extra, cwd=folder, env=environment,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS, check=False)
        output, status = done.stdout, done.returncode
    except subprocess.TimeoutExpired as timeout:
        output, status = timeout.stdout or b"", None
        problems.append("no end after %d s" % TIMEOUT_SECONDS)
    with open(log, "wb") as f:
        f.write(output)
    if status not in (0, None):
        problems.append("exit status %d" % status)
    if VALGRIND_LINE.search(output):
        problems.append("valgrind reported")
    skipped = 0
    if gtest_names:
        results = gtest_results(report) if os.path.exists(report) else {}
        for name in gtest_names:
            result = results.get(name, "not run")
            if result == "skipped":
                skipped += 1
            elif result != "passed":
                problems.append("%s %s" % (name, result))
    return index, time.monotonic() - start, problems, skipped


failed_tests = 0
failed_runs = []
skipped_tests = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for index, seconds, problems, skipped in pool.map(run, range(len(runs))):
        label, names = runs[index][0], runs[index][4]
        skipped_tests += skipped
        if problems:
            failed_runs.append(index)
            failed_tests += len(names) - skipped
            print("memcheck: %s (%d tests): FAILED after %.1f s: %s"
                  % (label, len(names), seconds, "; ".join(problems)))
            with open(os.path.join(work, "run-%d.log" % index), "rb") as f:
                sys.stdout.write(f.read().decode("utf-8", "replace"))
        else:
            print("memcheck: %s (%d tests): passed in %.1f s" % (label, len(names), seconds))
        sys.stdout.flush()

total = sum(len(r[4]) for r in runs)
print("memcheck: %d tests of our own programs in %d valgrind runs: %d passed, %d skipped, "
      "%d in failed runs" % (total, len(runs), total - failed_tests - skipped_tests,
                             skipped_tests, failed_tests))
sys.exit(1 if failed_runs else 0)

"""What the whole-program case scripts share: the failures they count, and the run of the one
case that the first argument names, as the function case_NAME of the script, in a new WORK."""

import os
import shutil
import sys

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def expect(what, got, want):
    if got != want:
        fail("%s:\n  got  %r\n  want %r" % (what, got, want))


def run_case(namespace, work):
    cases = {name[5:]: function for name, function in namespace.items() if name.startswith("case_")}
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    cases[sys.argv[1]]()
    sys.exit(1 if failures else 0)

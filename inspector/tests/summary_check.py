#!/usr/bin/env python3
"""Checks that the --summary line of a text run says what the run's own lines say: each image's
report (its Dump line), each not-found or not-an-image line, each message of an image that
could not be read, and each Missing line.

    summary_check.py STDOUT STDERR
"""
import re
import sys

SUMMARY = re.compile(
    r"hdrpeek: (\d+) images: (\d+) good dumps, (\d+) bad dumps, (\d+) not in the DAT, "
    r"(\d+) unreadable; the DAT: (\d+) of (\d+) games, (\d+) missing")


def main():
    # The report prints header texts as stored, which need not be UTF-8.
    out = open(sys.argv[1], "rb").read().decode("utf-8", "surrogateescape").splitlines()
    err = open(sys.argv[2], "rb").read().decode("utf-8", "surrogateescape").splitlines()
    summaries = [m for m in map(SUMMARY.fullmatch, err) if m]
    if len(summaries) != 1 or not SUMMARY.fullmatch(err[-1]):
        sys.exit("want one summary line, last on standard error: %r" % err)
    images, good, bad, not_in_dat, unreadable, found, games, missing = map(
        int, summaries[0].groups())

    # Every other message of an image on standard error is one that could not be read: an entry
    # that cannot be listed, a read error, a damaged archive or member, an archive not read.
    failed = [line for line in err if line.startswith("hdrpeek: ") and not SUMMARY.fullmatch(line)
              and not line.endswith(": no image in the archive")
              and not line.startswith("hdrpeek: cannot write ")]
    dumps = [line[len("Dump          : "):] for line in out if line.startswith("Dump          : ")]
    counted = {
        "images": sum(line.startswith("Input File = ") for line in out)
        + sum(line.endswith(" not found") or line.endswith(" not a N64 ROM File !")
              for line in out)
        + len(failed),
        "good": sum(d != "not in the DAT" and not d.endswith(" (bad dump)") for d in dumps),
        "bad": sum(d.endswith(" (bad dump)") for d in dumps),
        "not in the DAT": sum(d == "not in the DAT" for d in dumps)
        + sum(line.endswith(" not a N64 ROM File !") for line in out),
        "unreadable": sum(line.endswith(" not found") for line in out)
        + len(failed),
        "missing": sum(line.startswith("Missing       : ") for line in out),
    }
    said = {"images": images, "good": good, "bad": bad, "not in the DAT": not_in_dat,
            "unreadable": unreadable, "missing": missing}
    problems = ["%s: the summary says %d, the lines %d" % (k, said[k], counted[k])
                for k in said if said[k] != counted[k]]
    if good + bad + not_in_dat + unreadable != images:
        problems.append("the kinds add up to %d, not %d images"
                        % (good + bad + not_in_dat + unreadable, images))
    if found + missing != games:
        problems.append("%d found and %d missing are not %d games" % (found, missing, games))
    if problems:
        sys.exit("\n".join(problems))


main()

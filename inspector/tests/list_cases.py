"""Whole-program cases of hdrpeek --list over one collection of loose and zipped images in the
three byte orders: an unknown chip, a name outside ASCII, a DAT hit, a bad dump and a miss, a
database hit and a miss, and files that give no row (one not found, one that is no image, a
damaged zip, a 7z file). For each set of options the listing must be its golden file byte for
byte, its standard error the golden one and its status 1; every cell must be the one that the
--csv run of the same options gives, as this script lays the CSV out by the listing's rules;
and what follows the table (--missing, --summary, the status) must be the text run's.

    python3 list_cases.py

Environment: HDRPEEK, MKIMAGE (the programs), EMULATOR (what runs them in a cross build, empty
otherwise), TESTDATA (hdrpeek's testdata folder), WORK (a scratch folder).
"""

import csv
import difflib
import gzip
import io
import os
import shutil
import sys

# The image library's whole-program helpers: its runs, test images and zip writer.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "rom", "tests"))
from archive_cases import Member, fail, failures, image, make_zip, run, write  # noqa: E402

WORK = os.environ["WORK"]
TESTDATA = os.environ["TESTDATA"]

LOOKUPS = {"rdb": ["--rdb", "collection.rdb"], "dat": ["--dat", "collection.dat"]}
# Each option alone, then all of them together.
OPTION_SETS = [
    ("plain", []),
    ("verify", ["-c"]),
    ("hash", ["-H"]),
    ("rdb", LOOKUPS["rdb"]),
    ("dat", LOOKUPS["dat"]),
    ("all", ["-c", "-H"] + LOOKUPS["rdb"] + LOOKUPS["dat"] + ["--missing", "--summary"]),
]
OPERANDS = ["roms", "zipped", "missing.z64", "notes.txt"]

# The listing's columns and the CSV column of each; the CSV header of a run says which it has.
COLUMNS = [("ORDER", "format"), ("CIC", "cic"), ("MBIT", "size"), ("SERIAL", "serial"),
           ("NAME", "name"), ("CHECKSUM", "checksum"), ("CRC32", "crc32"),
           ("GOOD NAME", "good_name"), ("DAT GAME", "dat_game"), ("FILE", "file")]


def make_collection():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    for name in ("collection.rdb", "collection.dat"):
        shutil.copy(os.path.join(TESTDATA, name), os.path.join(WORK, name))
    image("good", "v64", "roms/good.v64")
    image("bad", "n64", "roms/bad.n64")
    image("sample", "z64", "roms/sample.z64")
    image("unknown_codes", "n64", "roms/unknown.n64")
    image("save", "raw", "roms/saves/sample.eep")
    write("roms/old.7z", b"7z\xbc\xaf\x27\x1c\x00\x04" + b"\x00" * 24)
    accented = image("accented", "z64", "raw/accented.z64")
    cic6103 = image("cic6103", "v64", "raw/cic6103.v64")
    sample = image("sample", "n64", "raw/sample.n64")
    write("zipped/set.zip", make_zip([Member("\u00c9t\u00e9 (F).z64", accented),
                                      Member("readme.txt", b"Two images and this.\n"),
                                      Member("sub/cic6103.v64", cic6103)]))
    write("zipped/sample.n64.gz", gzip.compress(sample))
    write("zipped/cut.zip", make_zip([Member("cut.z64", accented)])[:-30])
    write("notes.txt", b"A collection of homebrew images.\n")


def expected_listing(csv_text):
    """The table that --list must print for the records of a --csv run, by the issue's rules."""
    records = list(csv.reader(io.StringIO(csv_text, newline=""), strict=True))
    header, rows = records[0], records[1:]
    shown = [(title, source) for title, source in COLUMNS if source in header]
    table = [[title for title, _ in shown]]
    for record in rows:
        cell = dict(zip(header, record))
        if cell["error"]:
            continue
        line = []
        for title, source in shown:
            value = cell[source]
            if title == "CIC":
                value = value[len("CIC-NUS-"):] if value.startswith("CIC-NUS-") else "?"
            elif title == "MBIT":
                value = str((int(value) * 8 + 524288) // 1048576)
            elif title == "GOOD NAME":
                value = value or "-"
            elif title == "DAT GAME":
                value = value or "-"
                if cell["dat_status"]:
                    value += " [%s]" % cell["dat_status"]
            elif title == "FILE" and cell["member"]:
                value += "#" + cell["member"]
            line.append(value)
        table.append(line)
    widths = [max(len(line[i]) for line in table) for i in range(len(shown))]
    out = []
    for line in table:
        cells = []
        for i, value in enumerate(line):
            pad = " " * (widths[i] - len(value))
            if i + 1 == len(line):
                cells.append(value)
            elif shown[i][0] == "MBIT":
                cells.append(pad + value)
            else:
                cells.append(value + pad)
        out.append("  ".join(cells) + "\n")
    return "".join(out)


def compare_golden(label, got, golden):
    path = os.path.join(TESTDATA, golden)
    with open(path, "rb") as f:
        want = f.read()
    if got != want:
        write(golden, got)
        diff = difflib.unified_diff(want.decode("utf-8", "replace").splitlines(True),
                                    got.decode("utf-8", "replace").splitlines(True),
                                    path, os.path.join(WORK, golden))
        fail("%s differs from %s:\n%s" % (label, golden, "".join(diff)))


def check_set(name, options):
    status, out, err = run("HDRPEEK", "-l", *options, *OPERANDS)
    label = "-l " + " ".join(options)
    compare_golden(label + ": standard output", out, "list_%s.expected" % name)
    compare_golden(label + ": standard error", err,
                   "list_all.stderr" if "--summary" in options else "list.stderr")
    if status != 1:
        fail("%s: status %d, expected 1" % (label, status))
    text = out.decode("utf-8")
    table, blank, after = text.partition("\n\n")
    if blank:
        table += "\n"

    csv_options = [o for o in options if o not in ("--missing", "--summary")]
    _, csv_out, _ = run("HDRPEEK", "--csv", *csv_options, *OPERANDS)
    want = expected_listing(csv_out.decode("utf-8"))
    if table != want:
        diff = difflib.unified_diff(want.splitlines(True), table.splitlines(True),
                                    "laid out from --csv", "--list")
        fail("%s: the listing is not the CSV's cells:\n%s" % (label, "".join(diff)))

    # After the table, all is as in the text run of the same options.
    text_status, text_out, text_err = run("HDRPEEK", *options, "--", *OPERANDS)
    if status != text_status:
        fail("%s: status %d, the text run's %d" % (label, status, text_status))
    # The text run prints the header's bytes as they are, which need not be UTF-8.
    missing = [line.decode("utf-8") for line in text_out.splitlines(True)
               if line.startswith(b"Missing       : ")]
    if after.splitlines(True) != missing:
        fail("%s: %r after the table, the text run has %r" % (label, after, missing))
    summary = [line for line in text_err.splitlines(True) if b" images" in line]
    if summary != [line for line in err.splitlines(True) if b" images" in line]:
        fail("%s: the summary is not the text run's" % label)


def main():
    make_collection()
    for name, options in OPTION_SETS:
        check_set(name, options)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

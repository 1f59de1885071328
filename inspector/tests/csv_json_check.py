"""Checks hdrpeek's CSV against the JSON Lines of the same run, read by Python's own csv and
json modules: the same images in the same order, each cell the JSON value that its column
names (the words in hex), and the bytes exactly those that an RFC 4180 writer gives.

    python3 csv_json_check.py RUN.csv RUN.json
"""

import csv
import io
import json
import sys

WORDS = {"entry_point", "crc1", "crc2", "boot_sum", "computed_crc1", "computed_crc2"}

# Column name: the JSON member, and the member inside it.
PLACES = {
    "checksum": ("checksum", "status"),
    "computed_crc1": ("checksum", "crc1"),
    "computed_crc2": ("checksum", "crc2"),
    "rdb_key": ("rdb", "key"),
    "rdb_found": ("rdb", "found"),
    "good_name": ("rdb", "good_name"),
    "status": ("rdb", "status"),
    "dat_game": ("dat", "game"),
    "dat_status": ("dat", "status"),
}

BASE = ["file", "format", "name", "country", "version", "manufacturer", "serial", "cic",
        "country_code", "size", "entry_point", "crc1", "crc2", "boot_sum"]
PARTS = [["checksum", "computed_crc1", "computed_crc2"], ["crc32", "md5", "sha1"],
         ["rdb_key", "rdb_found", "good_name", "status"], ["dat_game", "dat_status"]]


def expected_cell(line, column):
    member, inner = PLACES.get(column, (column, None))
    value = line.get(member)
    if inner is not None:
        value = value.get(inner) if isinstance(value, dict) else None
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if column in WORDS:
        return "0x%08X" % value
    return str(value)


def main(csv_path, json_path):
    with open(csv_path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")
    records = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    again = io.StringIO(newline="")
    csv.writer(again, lineterminator="\r\n").writerows(records)
    if again.getvalue() != text:
        return "not in the form that an RFC 4180 writer gives, with CR LF after each record"
    header, rows = records[0], records[1:]
    columns = list(BASE)
    for part in PARTS:
        if part[0] in header:
            columns += part
    columns += ["error", "member", "boot_code"]
    if header != columns:
        return "columns %s, expected %s" % (header, columns)
    with open(json_path, "rb") as f:
        lines = [json.loads(line) for line in f.read().decode("utf-8").splitlines()]
    if len(rows) != len(lines):
        return "%d records, %d JSON lines" % (len(rows), len(lines))
    for number, (row, line) in enumerate(zip(rows, lines), start=2):
        for column, cell in zip(header, row):
            want = expected_cell(line, column)
            if cell != want:
                return "record %d, %s: %r, the JSON gives %r" % (number, column, cell, want)
    return None


if __name__ == "__main__":
    problem = main(sys.argv[1], sys.argv[2])
    if problem:
        print(problem, file=sys.stderr)
        sys.exit(1)

"""Checks a zip that romfix wrote against the TorrentZip rules, field by field, reads it back with
Python's zipfile, and compares it byte for byte with the zip of a second writer: the headers built
here and the member deflated by Python's zlib with the same settings.

    python3 torrentzip_check.py ZIP IMAGE MEMBER

IMAGE is the new image as a loose file; MEMBER the member's name (UTF-8). Prints each fault and
exits 1 when there is one.
"""

import struct
import sys
import zipfile
import zlib

LOCAL = "<IHHHHHIIIHH"  # signature, version, flags, method, time, date, crc, sizes, lengths
CENTRAL = "<IHHHHHHIIIHHHHHII"
END = "<IHHHHIIH"
TIME, DATE = 0xBC00, 0x2198

faults = []


def expect(what, got, want):
    if got != want:
        faults.append("%s: %r, expected %r" % (what, got, want))


def stored_name(name):
    """The name in CP437 with flags 2, or in UTF-8 with flags 0x802 when CP437 cannot hold it."""
    try:
        return name.encode("cp437"), 2
    except UnicodeEncodeError:
        return name.encode("utf-8"), 0x802


def second_writer(image, name):
    raw, flags = stored_name(name)
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15, 8)
    packed = deflater.compress(image) + deflater.flush(zlib.Z_FINISH)
    crc = zlib.crc32(image)
    local = struct.pack(LOCAL, 0x04034B50, 20, flags, 8, TIME, DATE, crc, len(packed),
                        len(image), len(raw), 0) + raw
    central = struct.pack(CENTRAL, 0x02014B50, 0, 20, flags, 8, TIME, DATE, crc, len(packed),
                          len(image), len(raw), 0, 0, 0, 0, 0, 0) + raw
    comment = b"TORRENTZIPPED-%08X" % zlib.crc32(central)
    end = struct.pack(END, 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(packed),
                      len(comment)) + comment
    return local + packed + central + end


def check_fields(data, image, name):
    raw, flags = stored_name(name)
    crc = zlib.crc32(image)
    local = struct.unpack_from(LOCAL, data, 0)
    expect("local header", local[:7] + local[8:], (0x04034B50, 20, flags, 8, TIME, DATE, crc,
                                                   len(image), len(raw), 0))
    # Read on by the lengths that the file states, so that one wrong field is told alone.
    length, packed = local[9], local[7]
    expect("local name", data[30:30 + length], raw)
    deflated = data[30 + length:30 + length + packed]
    try:
        expect("member", zlib.decompress(deflated, -15), image)
    except zlib.error as error:
        faults.append("member: %s" % error)
    at = 30 + length + packed
    central = struct.unpack_from(CENTRAL, data, at)
    expect("central entry", central, (0x02014B50, 0, 20, flags, 8, TIME, DATE, crc, packed,
                                      len(image), len(raw), 0, 0, 0, 0, 0, 0))
    directory = data[at:at + 46 + central[10]]
    end_at = at + len(directory)
    end = struct.unpack_from(END, data, end_at)
    expect("end record", end, (0x06054B50, 0, 0, 1, 1, len(directory), at, 22))
    expect("comment", data[end_at + 22:], b"TORRENTZIPPED-%08X" % zlib.crc32(directory))


def main():
    zip_path, image_path, name = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(zip_path, "rb") as f:
        data = f.read()
    with open(image_path, "rb") as f:
        image = f.read()
    check_fields(data, image, name)
    with zipfile.ZipFile(zip_path) as archive:
        expect("testzip", archive.testzip(), None)
        expect("names", archive.namelist(), [name])
        expect("read back", archive.read(name) == image, True)
    expect("second writer", data == second_writer(image, name), True)
    for fault in faults:
        print("%s: %s" % (zip_path, fault), file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

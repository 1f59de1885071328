"""Cases of the TorrentZip writer and reader of the image library, through n64rom_torrentzip.
Each zip is checked field by field against the rules, read back by Python's zipfile, and
compared byte for byte with the zip that a second writer here makes of the same bytes; the
reader must take every zip the writer writes and refuse each near miss.

    python3 torrentzip_cases.py CASE

Environment: TORRENTZIP, MKIMAGE (the programs), EMULATOR (what runs them in a cross build,
empty otherwise), WORK (the case's folder).
"""

import io
import os
import random
import struct
import subprocess
import sys
import zipfile
import zlib

EMULATOR = os.environ.get("EMULATOR", "").split()
WORK = os.environ["WORK"]

# The failures and the case runner of every case script; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
from case_script import expect, fail, failures, run_case  # noqa: E402,F401


def run(*args):
    result = subprocess.run(EMULATOR + [os.environ["TORRENTZIP"]] + list(args), cwd=WORK,
                            stdin=subprocess.DEVNULL, capture_output=True)
    return result.returncode, result.stdout.replace(b"\r\n", b"\n"), result.stderr


def path(name):
    return os.path.join(WORK, name)


def read(name):
    with open(path(name), "rb") as f:
        return f.read()


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def image(order):
    """The test generator's 2 MiB image in `order`, past its checked megabyte filled with
    bytes that deflate finds every kind of block in: random runs, text and repeats."""
    name = "image." + order
    subprocess.run(EMULATOR + [os.environ["MKIMAGE"], "good", order, name], cwd=WORK,
                   check=True, stdin=subprocess.DEVNULL, capture_output=True)
    data = bytearray(read(name))
    rng = random.Random(64)
    tail = bytearray()
    while len(tail) < len(data) - 0x101000:
        kind = rng.randrange(3)
        if kind == 0:
            tail += rng.randbytes(rng.randrange(1, 40000))
        elif kind == 1:
            tail += b"Nintendo 64 image, line %d\n" % rng.randrange(100000)
        else:
            tail += bytes([rng.randrange(256)]) * rng.randrange(1, 3000)
    data[0x101000:] = tail[:len(data) - 0x101000]
    write(name, bytes(data))
    return bytes(data)


# --- the second writer: the rules as the issue gives them, built here field by field ---------


def deflated(data, level=9):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8)
    return c.compress(data) + c.flush()


def stored_name(name):
    try:
        return name.encode("cp437"), 2
    except UnicodeEncodeError:
        return name.encode("utf-8"), 0x802


def torrentzip(members, time=0xBC00, date=0x2198, flags=None, made_by=0, extra=b"",
               comment=None, level=9, utf8=False):
    """A TorrentZip of (name, data) pairs; the keywords make the near misses."""
    out = bytearray()
    central = bytearray()
    for name, data in members:
        raw, name_flags = (name.encode("utf-8"), 0x802) if utf8 else stored_name(name)
        member_flags = name_flags if flags is None else flags
        packed = deflated(data, level)
        fields = struct.pack("<HHHHHIIIHH", 20, member_flags, 8, time, date, zlib.crc32(data),
                             len(packed), len(data), len(raw), len(extra))
        offset = len(out)
        out += struct.pack("<I", 0x04034B50) + fields + raw + extra + packed
        central += struct.pack("<IH", 0x02014B50, made_by) + fields
        central += struct.pack("<HHHII", 0, 0, 0, 0, offset) + raw + extra
    if comment is None:
        comment = b"TORRENTZIPPED-%08X" % zlib.crc32(central)
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central),
                       start, len(comment))
    return bytes(out + comment)


# --- the rules, field by field ---------------------------------------------------------------


def check_fields(what, archive, name, data):
    """Every field of a zip of one member as the rules give it."""
    raw, flags = stored_name(name)
    crc = zlib.crc32(data)
    local = struct.unpack_from("<IHHHHHIIIHH", archive, 0)
    packed = local[7]
    want_local = (0x04034B50, 20, flags, 8, 0xBC00, 0x2198, crc, packed, len(data), len(raw), 0)
    for field, got, want in zip(("signature", "version needed", "flags", "method", "time",
                                 "date", "CRC-32", "packed", "size", "name length",
                                 "extra length"), local, want_local):
        expect("%s: local %s" % (what, field), got, want)
    expect("%s: local name" % what, archive[30:30 + len(raw)], raw)
    stream = archive[30 + len(raw):30 + len(raw) + packed]
    expect("%s: the deflate stream" % what, zlib.decompress(stream, -15), data)
    start = 30 + len(raw) + packed
    entry = struct.unpack_from("<IHHHHHHIIIHHHHHII", archive, start)
    want_entry = (0x02014B50, 0, 20, flags, 8, 0xBC00, 0x2198, crc, packed, len(data),
                  len(raw), 0, 0, 0, 0, 0, 0)
    for field, got, want in zip(("signature", "version made by", "version needed", "flags",
                                 "method", "time", "date", "CRC-32", "packed", "size",
                                 "name length", "extra length", "comment length", "disk",
                                 "internal attributes", "external attributes",
                                 "local header offset"), entry, want_entry):
        expect("%s: central %s" % (what, field), got, want)
    expect("%s: central name" % what, archive[start + 46:start + 46 + len(raw)], raw)
    end_at = start + 46 + len(raw)
    end = struct.unpack_from("<IHHHHIIH", archive, end_at)
    expect("%s: end record" % what, end, (0x06054B50, 0, 0, 1, 1, 46 + len(raw), start, 22))
    comment = archive[end_at + 22:]
    expect("%s: comment" % what, comment,
           b"TORRENTZIPPED-%08X" % zlib.crc32(archive[start:end_at]))
    with zipfile.ZipFile(io.BytesIO(archive)) as z:
        expect("%s: zipfile's testzip" % what, z.testzip(), None)
        expect("%s: zipfile's names" % what, z.namelist(), [name])
        expect("%s: zipfile's member" % what, z.read(name), data)


NAMES = [
    ("ASCII", "Super Mario 64 (USA).z64"),
    ("CP437", "Pok\u00e9mon Snap (Europe) \u00bd \u00df \u2592.v64"),
    ("every CP437 character", bytes(range(0x80, 0x100)).decode("cp437") + ".z64"),
    ("UTF-8 with no CP437 form", "\u014ckami \u2013 Kiosk (Europe).n64"),
    ("Japanese", "\u30bc\u30eb\u30c0\u306e\u4f1d\u8aac \u6642\u306e\u30aa\u30ab\u30ea\u30ca.z64"),
]


def reading(zip_name):
    """What the library's reader makes of a zip: None when it refuses it."""
    status, stdout, stderr = run("read", zip_name)
    if status == 1 and stdout == b"not a TorrentZip\n":
        return None
    if status != 0:
        fail("read %s: status %d, %r %r" % (zip_name, status, stdout, stderr))
        return None
    return stdout.decode("utf-8")


def case_every_order_and_name():
    """Each byte order with each kind of name: the rules, zipfile, the second writer, the
    reader."""
    for order in ("z64", "v64", "n64"):
        data = image(order)
        for kind, name in NAMES:
            what = "%s, %s name" % (order, kind)
            status, stdout, stderr = run("write", "image." + order, "out.zip", name)
            expect("%s: write" % what, (status, stdout, stderr), (0, b"", b""))
            archive = read("out.zip")
            check_fields(what, archive, name, data)
            expect("%s: the second writer's bytes" % what, archive == torrentzip([(name, data)]),
                   True)
            raw, _ = stored_name(name)
            packed = len(archive) - 2 * len(raw) - 30 - 46 - 44
            expect("%s: read" % what, reading("out.zip"),
                   "%s %08X %d %d %d\nwhole\n" % (name, zlib.crc32(data), packed, len(data),
                                                  30 + len(raw)))


def case_parts():
    """The bytes added in parts of any sizes give the zip that one call gives; so does an
    empty member, added or not."""
    data = image("v64")
    run("write", "image.v64", "whole.zip", "image.v64")
    whole = read("whole.zip")
    expect("one call: the second writer's bytes", whole == torrentzip([("image.v64", data)]),
           True)
    for parts in (["1"], ["7", "65536", "3"], ["0", "1000000", "0"], ["65535", "65537"],
                  [str(len(data) - 1)], [str(len(data) * 2)]):
        status, _, stderr = run("write", "image.v64", "parts.zip", "image.v64", *parts)
        expect("parts %s: status" % parts, (status, stderr), (0, b""))
        expect("parts %s: same bytes as one call" % parts, read("parts.zip") == whole, True)
    write("empty", b"")
    run("write", "empty", "empty.zip", "empty.z64")
    expect("empty member", read("empty.zip"), torrentzip([("empty.z64", b"")]))
    check_fields("empty member", read("empty.zip"), "empty.z64", b"")
    run("write", "empty", "empty_parts.zip", "empty.z64", "0", "5")
    expect("empty member, empty adds", read("empty_parts.zip"), read("empty.zip"))


def replaced(archive, offset, new):
    return archive[:offset] + new + archive[offset + len(new):]


def case_near_misses():
    """The reader takes what the writer writes and refuses every zip that differs from it."""
    data = image("z64")[:300000]
    name = "Pok\u00e9mon Stadium (Europe).z64"
    write("image.z64", data)
    run("write", "image.z64", "good.zip", name)
    good = read("good.zip")
    expect("the writer's zip is read", reading("good.zip") is not None, True)
    comment_at = len(good) - 8
    crc_text = good[comment_at:]
    lower = crc_text.lower()
    expect("the comment's CRC-32 has letters, so its case is tested", lower != crc_text, True)
    other_digit = b"0" if crc_text[:1] != b"0" else b"1"
    python_default = io.BytesIO()
    with zipfile.ZipFile(python_default, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(name, data)
    python_level9 = io.BytesIO()
    with zipfile.ZipFile(python_level9, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr(name, data)
        z.comment = good[-22:]
    local_other_crc = replaced(good, 14, struct.pack("<I", zlib.crc32(data) ^ 1))
    near_misses = [
        ("another comment CRC-32", replaced(good, comment_at, other_digit)),
        ("the comment's CRC-32 in lower case", good[:comment_at] + lower),
        ("no comment", torrentzip([(name, data)], comment=b"")),
        ("a data descriptor flag", torrentzip([(name, data)], flags=2 | 8)),
        ("another time", torrentzip([(name, data)], time=0xBC01)),
        ("another date", torrentzip([(name, data)], date=0x2199)),
        ("flags 0", torrentzip([(name, data)], flags=0)),
        ("a UTF-8 name that CP437 can write", torrentzip([(name, data)], utf8=True)),
        ("version made by Unix", torrentzip([(name, data)], made_by=0x031E)),
        ("an extra field", torrentzip([(name, data)], extra=struct.pack("<HHI", 0x5455, 4, 0))),
        ("two members", torrentzip([("a.z64", data), ("b.z64", data)])),
        ("a local header that disagrees", local_other_crc),
        ("cut by a byte", good[:-1]),
        ("cut in the member", good[:100]),
        ("a byte after the end", good + b"\0"),
        ("Python's default writer", python_default.getvalue()),
        ("Python's writer at level 9 with the comment", python_level9.getvalue()),
        ("empty file", b""),
    ]
    expect("level 9 with the rules' headers is the writer's zip",
           torrentzip([(name, data)]) == good, True)
    for what, archive in near_misses:
        write("miss.zip", archive)
        expect("%s: refused" % what, reading("miss.zip"), None)


if __name__ == "__main__":
    run_case(globals(), WORK)

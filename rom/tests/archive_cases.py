"""Whole-program cases of the images inside zip and gzip files, for hdrpeek and romfix. The
archives are made here, by a small zip writer that can write what the cases need (zip64,
data descriptors, CP437 names, damage) and by Python's own zipfile and gzip; each run over
archives is compared with the same run over the same images as loose files.

    python3 archive_cases.py CASE

Environment: HDRPEEK, ROMFIX, MKIMAGE (the programs), EMULATOR (what runs them in a cross
build, empty otherwise), TESTDATA (hdrpeek's testdata folder), WORK (the case's folder).
"""

import csv
import gzip
import hashlib
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

EMULATOR = os.environ.get("EMULATOR", "").split()
WORK = os.environ["WORK"]
TESTDATA = os.environ["TESTDATA"]

# The failures and the case runner of every case script; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
from case_script import expect, fail, failures, run_case  # noqa: E402,F401


def run(program, *args):
    result = subprocess.run(EMULATOR + [os.environ[program]] + list(args), cwd=WORK,
                            stdin=subprocess.DEVNULL, capture_output=True)
    # Wine may end a program's text lines with CR LF on standard error; the programs do not.
    return result.returncode, result.stdout, result.stderr.replace(b"\r\n", b"\n")


def image(case, order, path):
    full = os.path.join(WORK, path)
    os.makedirs(os.path.dirname(full) or WORK, exist_ok=True)
    subprocess.run(EMULATOR + [os.environ["MKIMAGE"], case, order, path], cwd=WORK, check=True,
                   stdin=subprocess.DEVNULL, capture_output=True)
    with open(full, "rb") as f:
        return f.read()


def write(path, data):
    full = os.path.join(WORK, path)
    os.makedirs(os.path.dirname(full) or WORK, exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def compressible(length, seed):
    """An image of `length` bytes whose content deflates well but is not all one byte."""
    block = hashlib.sha256(seed.encode()).digest() * 8
    return (block * (length // len(block) + 1))[:length]


class Member:
    def __init__(self, name, data, method=8, utf8=None, descriptor=None, zip64=False,
                 flags=0, cp437=None):
        self.raw_name = cp437 if cp437 is not None else name.encode("utf-8")
        self.data = data
        self.method = method
        self.utf8 = utf8 if utf8 is not None else (cp437 is None and not name.isascii())
        self.descriptor = descriptor  # None, "signed" or "bare"
        self.zip64 = zip64
        self.flags = flags


def make_zip(members, order=None, comment=b"", zip64_end=False):
    """A zip archive of `members`, stored in the order `order` (indexes) gives."""
    out = bytearray()
    central = bytearray()
    for index in order if order is not None else range(len(members)):
        m = members[index]
        packed = m.data
        if m.method == 8:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
            packed = c.compress(m.data) + c.flush()
        crc = zlib.crc32(m.data)
        flags = m.flags | (0x800 if m.utf8 else 0) | (8 if m.descriptor else 0)
        offset = len(out)
        local_extra = b""
        if m.zip64:
            local_extra = struct.pack("<HHQQ", 1, 16, len(m.data), len(packed))
        sizes = (0xFFFFFFFF, 0xFFFFFFFF) if m.zip64 else (len(packed), len(m.data))
        if m.descriptor:
            local_crc, local_sizes = 0, (0, 0) if not m.zip64 else sizes
        else:
            local_crc, local_sizes = crc, sizes
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if m.zip64 else 20, flags, m.method,
                           0, 0x21, local_crc, local_sizes[0], local_sizes[1], len(m.raw_name),
                           len(local_extra))
        out += m.raw_name + local_extra + packed
        if m.descriptor:
            if m.descriptor == "signed":
                out += struct.pack("<I", 0x08074B50)
            if m.zip64:
                out += struct.pack("<IQQ", crc, len(packed), len(m.data))
            else:
                out += struct.pack("<III", crc, len(packed), len(m.data))
        central_extra = b""
        central_offset = offset
        if m.zip64:
            central_extra = struct.pack("<HHQQQ", 1, 24, len(m.data), len(packed), offset)
            central_offset = 0xFFFFFFFF
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 45 if m.zip64 else 20,
                               flags, m.method, 0, 0x21, crc, sizes[0], sizes[1],
                               len(m.raw_name), len(central_extra), 0, 0, 0, 0, central_offset)
        central += m.raw_name + central_extra
    start = len(out)
    out += central
    count = len(members)
    if zip64_end:
        end64 = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                           len(central), start)
        out += struct.pack("<IIQI", 0x07064B50, 0, end64, 1)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                           0xFFFFFFFF, len(comment))
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), start,
                           len(comment))
    return bytes(out + comment)


def central_entry(archive, index):
    """The offset of the central directory entry `index` of an archive of make_zip."""
    start = struct.unpack_from("<I", archive, len(archive) - 6)[0]
    at = start
    for _ in range(index):
        sizes = struct.unpack_from("<HHH", archive, at + 28)
        at += 46 + sum(sizes)
    return at


def patched(archive, offset, fmt, *values):
    data = bytearray(archive)
    struct.pack_into(fmt, data, offset, *values)
    return bytes(data)


def json_lines(stdout):
    return [json.loads(line) for line in stdout.decode("utf-8").splitlines()]


def without_names(lines):
    return [{k: v for k, v in line.items() if k not in ("file", "member")} for line in lines]


LOOKUPS = ["--rdb", "collection.rdb", "--dat", "collection.dat"]


def copy_lookups():
    for name in ("collection.rdb", "collection.dat"):
        shutil.copy(os.path.join(TESTDATA, name), os.path.join(WORK, name))


def loose_set():
    """The README's collection, loose: the images of every kind of verdict."""
    return {
        "good.v64": image("good", "v64", "loose/good.v64"),
        "bad.n64": image("bad", "n64", "loose/bad.n64"),
        "sample.z64": image("sample", "z64", "loose/sample.z64"),
        "cic6105.n64": image("cic6105", "n64", "loose/cic6105.n64"),
        "odd.v64": image("one_short", "v64", "loose/odd.v64"),
    }


# --- hdrpeek -------------------------------------------------------------------------------


def case_collection():
    """A folder of one zip per image reports what the loose images do, but for the names."""
    copy_lookups()
    images = loose_set()
    for name, data in images.items():
        method = 0 if name == "sample.z64" else 8
        write("zipped/%s.zip" % name, make_zip([Member(name, data, method)]))
    for options in (["-H", "-c", "--json"] + LOOKUPS, ["-H", "--json"]):
        loose = run("HDRPEEK", *options, "loose")
        zipped = run("HDRPEEK", *options, "zipped")
        expect("status", zipped[0], loose[0])
        expect("stderr", zipped[2], loose[2])
        got, want = json_lines(zipped[1]), json_lines(loose[1])
        expect("lines without names", without_names(got), without_names(want))
        expect("names", [(line["file"], line["member"]) for line in got],
               [("zipped/%s.zip" % name, name) for name in sorted(images)])
    # The text report names each image ARCHIVE#MEMBER and is otherwise the loose one.
    loose = run("HDRPEEK", "-H", "-c", *LOOKUPS, "loose")
    zipped = run("HDRPEEK", "-H", "-c", *LOOKUPS, "zipped")
    text = loose[1]
    for name in images:
        text = text.replace(b"= loose/%s\n" % name.encode(),
                            b"= zipped/%s.zip#%s\n" % (name.encode(), name.encode()))
    expect("text report", zipped[1], text)
    # CSV: the member column last, empty for a loose file.
    status, out, _ = run("HDRPEEK", "--csv", "loose/sample.z64", "zipped/sample.z64.zip")
    rows = out.decode().split("\r\n")
    expect("csv header end", rows[0].split(",")[-3:], ["error", "member", "boot_code"])
    expect("csv loose member", rows[1].split(",")[-2:], ["", "sum"])
    expect("csv member", rows[2].split(",")[-2:], ["sample.z64", "sum"])
    expect("csv archive", rows[2].split(",")[0], "zipped/sample.z64.zip")


def case_one_archive():
    """Images and other members in one zip, stored out of name order, in folders, with UTF-8
    and CP437 names: the images in the byte order of their names, the rest skipped."""
    images = loose_set()
    inner = make_zip([Member("inner.z64", images["sample.z64"])])
    members = [
        Member("readme.txt", b"Dumped by nobody.\n" * 20),
        Member("sub/", b"", method=0),
        Member("sub/odd.v64", images["odd.v64"], method=0),
        Member("Caf\u00e9 (E).v64", images["good.v64"]),
        Member("ignored", images["bad.n64"], cp437=b"\x82t\x82.n64"),
        Member("save.eep", image("save", "raw", "raw/save.eep")),
        Member("inner.zip", inner),
        Member("a.n64", images["cic6105.n64"]),
    ]
    write("set.zip", make_zip(members, order=[5, 3, 0, 7, 2, 1, 6, 4], comment=b"PK\x05\x06 x"))
    status, out, err = run("HDRPEEK", "-H", "-j", "set.zip")
    expect("status", status, 0)
    lines = json_lines(out)
    expect("members", [line["member"] for line in lines],
           ["Caf\u00e9 (E).v64", "a.n64", "sub/odd.v64", "\u00e9t\u00e9.n64"])
    loose = json_lines(run("HDRPEEK", "-H", "-j", "loose/good.v64", "loose/cic6105.n64",
                           "loose/odd.v64", "loose/bad.n64")[1])
    expect("same as loose", without_names(lines), without_names(loose))
    expect("stderr", err, b"")


def case_one_archive_status():
    """The run of case_one_archive passes: nothing in it fails."""
    images = loose_set()
    write("set.zip", make_zip([Member("b.z64", images["sample.z64"]),
                               Member("notes.nfo", b"x" * 100)]))
    status, out, err = run("HDRPEEK", "-j", "set.zip")
    expect("status", status, 0)
    expect("stderr", err, b"")
    expect("lines", len(json_lines(out)), 1)


def case_containers():
    """Zip64 (forced, small), data descriptors with and without their signature, Python's own
    zipfile, and gzip files of one and of two members: all the images of the loose ones."""
    images = loose_set()
    good = images["good.v64"]
    write("z/a_zip64.zip", make_zip([Member("good.v64", good, zip64=True)], zip64_end=True))
    write("z/b_signed.zip", make_zip([Member("good.v64", good, descriptor="signed")]))
    write("z/c_bare.zip", make_zip([Member("good.v64", good, descriptor="bare")]))
    with zipfile.ZipFile(os.path.join(WORK, "z/d_python.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("good.v64", good)
    write("z/e_one.v64.gz", gzip.compress(good))
    write("z/f_two.gz", gzip.compress(good[:1000000]) + gzip.compress(good[1000000:]))
    status, out, err = run("HDRPEEK", "-H", "-c", "-j", "z")
    expect("status", status, 0)
    expect("stderr", err, b"")
    lines = json_lines(out)
    want = json_lines(run("HDRPEEK", "-H", "-c", "-j", "loose/good.v64")[1])
    expect("same as loose", without_names(lines), without_names(want) * 6)
    expect("names", [(line["file"], line.get("member")) for line in lines],
           [("z/a_zip64.zip", "good.v64"), ("z/b_signed.zip", "good.v64"),
            ("z/c_bare.zip", "good.v64"), ("z/d_python.zip", "good.v64"),
            ("z/e_one.v64.gz", None), ("z/f_two.gz", None)])
    # A header report of a gzip file still has its size, which only its end tells.
    status, out, err = run("HDRPEEK", "-j", "z/e_one.v64.gz")
    expect("gzip size", json_lines(out)[0]["size"], len(good))


def case_no_image():
    """An archive without an image: named, it fails the run; in a folder it is skipped."""
    images = loose_set()
    write("empty.zip", make_zip([]))
    write("texts.zip", make_zip([Member("a.txt", b"text" * 10)]))
    write("dir/empty.zip", make_zip([]))
    write("dir/sample.z64", images["sample.z64"])
    status, out, err = run("HDRPEEK", "-j", "empty.zip", "texts.zip", "dir")
    expect("status", status, 1)
    expect("stderr", err, b"hdrpeek: empty.zip: no image in the archive\n"
                          b"hdrpeek: texts.zip: no image in the archive\n")
    expect("files", [line["file"] for line in json_lines(out)], ["dir/sample.z64"])
    status, out, err = run("HDRPEEK", "-j", "dir")
    expect("folder status", status, 0)


def case_other_archives():
    """7z and RAR files are named, never skipped; the classic run is as it always was."""
    images = loose_set()
    write("dir/a.7z", b"7z\xbc\xaf\x27\x1c\x00\x04" + b"\x00" * 24)
    write("dir/b.rar", b"Rar!\x1a\x07\x01\x00" + b"\x00" * 24)
    write("dir/c.z64", images["sample.z64"])
    write("s.zip", make_zip([Member("sample.z64", images["sample.z64"])]))
    status, out, err = run("HDRPEEK", "-j", "dir")
    expect("status", status, 1)
    expect("stderr", err, b"hdrpeek: dir/a.7z: 7z archives are not read\n"
                          b"hdrpeek: dir/b.rar: RAR archives are not read\n")
    expect("files", [line["file"] for line in json_lines(out)], ["dir/c.z64"])
    status, out, err = run("HDRPEEK", "s.zip")
    expect("classic", out.split(b"\n", 1)[1], b"s.zip not a N64 ROM File !\n")
    expect("classic status", status, 0)


def bad_archives(good, other):
    """Each damaged archive with the reason that it gives and the name that it is given by."""
    plain = make_zip([Member("g.v64", good)])
    stored = make_zip([Member("g.v64", good, method=0)])
    entry = central_entry(plain, 0)
    two = make_zip([Member("a.z64", other), Member("g.v64", good)])
    second = central_entry(two, 1)
    second_local = struct.unpack_from("<I", two, second + 42)[0]
    deflated = zlib.compressobj(6, zlib.DEFLATED, -15)
    packed_size = len(deflated.compress(good) + deflated.flush())
    data_start = 30 + len("g.v64")
    cases = [
        ("cut", plain[:len(plain) // 2], "", "damaged archive"),
        ("cut_in_directory", plain[:-30], "", "damaged archive"),
        ("crc", patched(plain, entry + 16, "<I", zlib.crc32(good) ^ 1), "g.v64",
         "damaged member: CRC-32"),
        ("stated_larger", patched(plain, entry + 24, "<I", len(good) + 1), "g.v64",
         "damaged member: size"),
        # Inflates to more than it states: the read stops at the stated size.
        ("stated_smaller", patched(plain, entry + 24, "<I", 0x10000), "g.v64",
         "damaged member: size"),
        ("packed_smaller", patched(plain, entry + 20, "<I", packed_size - 10), "g.v64",
         "damaged member: size"),
        ("stored_sizes", patched(stored, central_entry(stored, 0) + 24, "<I", len(good) - 4),
         "g.v64", "damaged member: size"),
        ("stored_crc", patched(stored, central_entry(stored, 0) + 16, "<I", 0), "g.v64",
         "damaged member: CRC-32"),
        ("deflate_data", patched(plain, data_start + 5000, "<I", 0xDEADBEEF), "g.v64",
         None),
        ("encrypted", patched(plain, entry + 8, "<H", 1), "g.v64",
         "encrypted member, not read"),
        ("bzip2", patched(plain, entry + 10, "<H", 12), "g.v64", "compression method 12 not read"),
        ("lzma", patched(plain, entry + 10, "<H", 14), "g.v64", "compression method 14 not read"),
        ("zstd", patched(plain, entry + 10, "<H", 93), "g.v64", "compression method 93 not read"),
        ("deflate64", patched(plain, entry + 10, "<H", 9), "g.v64",
         "compression method 9 not read"),
        ("directory_outside", patched(plain, len(plain) - 6, "<I", len(plain)), "",
         "damaged archive"),
        ("header_outside", patched(plain, entry + 42, "<I", 0x7FFFFFF0), "", "damaged archive"),
        ("overlap", patched(two, second + 42, "<I", 0), "", "damaged archive"),
        # The first local header's signature is what makes the file a zip archive.
        ("local_signature", patched(two, second_local, "<I", 0x04034B51), "g.v64",
         "damaged archive"),
        ("local_name_length", patched(plain, 26, "<H", 0xFFFF), "g.v64", "damaged archive"),
        ("entries_past_directory", patched(plain, len(plain) - 12, "<H", 2), "",
         "damaged archive"),
    ]
    gz = gzip.compress(good)
    cases += [
        ("gzip_crc", gz[:-8] + struct.pack("<I", zlib.crc32(good) ^ 1) + gz[-4:], "",
         "damaged archive"),
        ("gzip_size", gz[:-4] + struct.pack("<I", len(good) + 1), "", "damaged archive"),
        ("gzip_cut", gz[:len(gz) // 2], "", "damaged archive"),
        ("gzip_garbage", gz + b"\x00" * 10, "", "damaged archive"),
    ]
    return cases


def case_bad_archives():
    """Every bad archive gives its line, its JSON error and its CSV record and fails the run;
    every other image is still reported."""
    images = loose_set()
    good = images["good.v64"]
    cases = bad_archives(good, images["sample.z64"])
    names = []
    for name, data, member, reason in cases:
        path = "bad/%s.%s" % (name, "gz" if name.startswith("gzip") else "zip")
        write(path, data)
        names.append(path)
    write("bad/zz_good.v64", good)
    for name, data, member, reason in cases:
        path = "bad/%s.%s" % (name, "gz" if name.startswith("gzip") else "zip")
        status, out, err = run("HDRPEEK", "-H", "-j", path, "loose/sample.z64")
        label = "%s: " % name
        expect(label + "status", status, 1)
        lines = json_lines(out)
        if reason is None:
            # Damaged deflate data: its deflate stream, its size or its CRC-32 tells.
            reason = lines[0].get("error", "?") if lines else "?"
            if reason not in ("damaged archive", "damaged member: CRC-32",
                              "damaged member: size"):
                fail(label + "reason " + reason)
        shown = path + ("#" + member if member else "")
        expect(label + "stderr", err, ("hdrpeek: %s: %s\n" % (shown, reason)).encode())
        want = {"file": path}
        if member:
            want["member"] = member
        want["error"] = reason
        expect(label + "json", [line for line in lines if "error" in line], [want])
        expect(label + "other image", [line["file"] for line in lines[-1:]], ["loose/sample.z64"])
        status, out, err = run("HDRPEEK", "-H", "--csv", path)
        records = list(csv.reader(io.StringIO(out.decode(), newline="")))[1:]
        expect(label + "csv", [(r[0], r[-3:]) for r in records if r[-3]],
               [(path, [reason, member, ""])])
    # All in one folder: each its line, the good one reported.
    status, out, err = run("HDRPEEK", "-H", "-j", "bad")
    expect("folder status", status, 1)
    expect("folder stderr lines", len(err.splitlines()), len(cases))
    expect("folder good image", json_lines(out)[-1]["file"], "bad/zz_good.v64")
    # A header report reads only the start of a member, so a damaged CRC-32 goes unseen.
    status, out, err = run("HDRPEEK", "-j", "bad/crc.zip")
    expect("header only status", status, 0)
    expect("header only member", json_lines(out)[0].get("member"), "g.v64")


# --- romfix --------------------------------------------------------------------------------


def files_under(folder):
    found = {}
    for root, _, names in os.walk(os.path.join(WORK, folder)):
        for name in names:
            full = os.path.join(root, name)
            with open(full, "rb") as f:
                found[os.path.relpath(full, os.path.join(WORK, folder))] = f.read()
    return found


def case_romfix_folder():
    """romfix -t z64 -o OUT over zipped images writes each as a loose image, byte for byte the
    conversion of the loose one, and nothing outside OUT whatever the member names."""
    images = loose_set()
    write("zipped/set/a.zip", make_zip([Member("good.v64", images["good.v64"]),
                                        Member("notes.txt", b"text" * 10)]))
    write("zipped/b.zip", make_zip([Member("../../bad.n64", images["bad.n64"]),
                                    Member("C:\\x\\sample.z64", images["sample.z64"], 0),
                                    Member("sub/../cic6105.n64", images["cic6105.n64"])]))
    write("zipped/odd.v64.gz", gzip.compress(images["odd.v64"]))
    os.makedirs(os.path.join(WORK, "out"))
    os.makedirs(os.path.join(WORK, "want"))
    status, out, err = run("ROMFIX", "-t", "z64", "-o", "out", "zipped")
    expect("status", status, 0)
    expect("stderr", err, b"")
    expect("stdout", out.decode().splitlines(), [
        "zipped/b.zip#../../bad.n64 -> out/bad.z64",
        "zipped/b.zip#C:\\x\\sample.z64 -> out/sample.z64",
        "zipped/b.zip#sub/../cic6105.n64 -> out/cic6105.z64",
        "zipped/odd.v64.gz -> out/odd.z64",
        "zipped/set/a.zip#good.v64 -> out/set/good.z64",
    ])
    status, _, _ = run("ROMFIX", "-t", "z64", "-o", "want", "loose")
    want = {name.replace("good.z64", "set/good.z64"): data
            for name, data in files_under("want").items()}
    expect("written", files_under("out"), want)
    made = (["loose/" + n for n in images] + ["zipped/set/a.zip", "zipped/b.zip",
             "zipped/odd.v64.gz"] + ["want/" + n for n in files_under("want")])
    expect("nothing outside out", sorted(n for n in files_under(".") if not n.startswith("out/")),
           sorted(made))


def case_romfix_refusals():
    """Beside the archive without -o, always written; -i on more than one member refused; names without a file part
    refused; a named archive without an image refused; --dry-run checks the CRC-32."""
    images = loose_set()
    sample = images["sample.z64"]
    write("s.zip", make_zip([Member("sample.z64", sample), Member("d/..", sample),
                             Member("e/.", sample)]))
    status, out, err = run("ROMFIX", "s.zip")
    expect("status", status, 1)
    expect("stdout", out, b"s.zip#sample.z64 -> sample.z64\n")
    expect("stderr", err, b"romfix: s.zip#d/..: no file name in the member's name\n"
                          b"romfix: s.zip#e/.: no file name in the member's name\n")
    with open(os.path.join(WORK, "sample.z64"), "rb") as f:
        expect("taken out", f.read(), sample)
    before = files_under(".")
    status, out, err = run("ROMFIX", "-i", "-t", "v64", "s.zip")
    expect("-i", (status, out, err), (1, b"", b"romfix: s.zip: holds more than its image "
                                               b"(-i replaces an archive of one image)\n"))
    expect("-i wrote nothing", files_under("."), before)
    write("t.zip", make_zip([Member("a.txt", b"text" * 10)]))
    status, out, err = run("ROMFIX", "t.zip")
    expect("no image", (status, err), (1, b"romfix: t.zip: no image in the archive\n"))
    good = images["good.v64"]
    plain = make_zip([Member("g.v64", good)])
    write("crc.zip", patched(plain, central_entry(plain, 0) + 16, "<I", 0))
    status, out, err = run("ROMFIX", "--dry-run", "-t", "z64", "crc.zip")
    expect("dry run", (status, out, err), (1, b"", b"romfix: crc.zip#g.v64: damaged member: CRC-32\n"))
    status, out, err = run("ROMFIX", "-t", "z64", "crc.zip")
    expect("real run", (status, out, err), (1, b"", b"romfix: crc.zip#g.v64: damaged member: CRC-32\n"))
    expect("nothing left", sorted(n for n in os.listdir(WORK) if n.startswith(("g.", ".g."))), [])
    write("x.7z", b"7z\xbc\xaf\x27\x1c\x00\x04")
    status, out, err = run("ROMFIX", "x.7z")
    expect("7z", (status, err), (1, b"romfix: x.7z: 7z archives are not read\n"))
    # -c and -n read a member again from its start.
    copy_lookups()
    write("n.zip", make_zip([Member("whatever.v64", images["good.v64"])]))
    status, out, err = run("ROMFIX", "-c", "-n", "--dat", "collection.dat", "-t", "z64", "n.zip")
    expect("-c -n", (status, err), (0, b""))
    expect("-c -n line", out.decode().startswith("n.zip#whatever.v64 -> "), True)


def case_lacks():
    """What a collection of loose and zipped images lacks of a DAT: the missing games in the
    DAT's order, a fixdat that is the one of the same images loose and that the DAT reader reads
    back as exactly those games, and a summary whose numbers are those of the report."""
    shutil.copy(os.path.join(TESTDATA, "lacks.dat"), os.path.join(WORK, "lacks.dat"))
    image("good", "v64", "roms/good.v64")
    image("sample", "n64", "roms/sample.n64")
    write("roms/one.z64.gz", gzip.compress(image("cic6105", "z64", "raw/cic6105.z64")))
    members = [
        Member("cic6103.z64", image("cic6103", "z64", "raw/cic6103.z64"), method=0),
        Member("unknown_codes.z64", image("unknown_codes", "z64", "raw/unknown_codes.z64")),
        Member("readme.txt", b"Dumped by nobody.\n"),
        Member("bad.n64", image("bad", "n64", "raw/bad.n64")),
    ]
    write("roms/zipped.zip", make_zip(members))
    write("roms/broken.zip", make_zip(members)[:-30])
    status, out, err = run("HDRPEEK", "-H", "--dat", "lacks.dat", "--missing", "--fixdat",
                           "fix.dat", "--summary", "roms")
    expect("status", status, 1)
    missing = [b"Two Roms, Found In Part (Europe)",
               "Salt & Pepper <Deluxe> \"Caf\u00e9\" (Europe)".encode(),
               b"Not Found At All (USA)", b"Starfall Orchard (World) (Wrong Size)"]
    expect("missing lines", out.split(b"\n\n")[-1],
           b"".join(b"Missing       : " + name + b"\n" for name in missing))
    expect("stderr", err, b"hdrpeek: roms/broken.zip: damaged archive\n"
           b"hdrpeek: 7 images: 4 good dumps, 1 bad dumps, 1 not in the DAT, 1 unreadable; "
           b"the DAT: 3 of 7 games, 4 missing\n")
    write("run.stdout", out)
    write("run.stderr", err)
    check = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "..", "..",
                                                         "inspector", "tests", "summary_check.py"),
                            os.path.join(WORK, "run.stdout"), os.path.join(WORK, "run.stderr")],
                           capture_output=True)
    expect("summary against the report", check.stderr, b"")
    with open(os.path.join(WORK, "fix.dat"), "rb") as f:
        fixdat = f.read()
    with open(os.path.join(TESTDATA, "lacks.fixdat"), "rb") as f:
        expect("fixdat", fixdat, f.read())
    # Read back as the DAT of the same images, every game of the fixdat is missing, in order.
    status, out, err = run("HDRPEEK", "--dat", "fix.dat", "--missing", "-j", "roms")
    expect("fixdat read back", [line["missing"] for line in json_lines(out) if "missing" in line],
           [name.decode() for name in missing])


if __name__ == "__main__":
    run_case(globals(), WORK)

"""Whole-program cases of the image cache of hdrpeek and romfix: every change to an image is
seen, a damaged cache is made anew, a cache that cannot be written fails nothing, runs at once
leave a whole cache, the cache is where the user's folders say, and romfix -n --dat shares it.
Every run with a cache prints what the same run with --no-cache prints. The cache file is read
here by a reader of its own, after the README.

    python3 cache_cases.py CASE

Environment: HDRPEEK, ROMFIX, MKIMAGE (the programs), EMULATOR (what runs them in a cross
build, empty otherwise), TESTDATA (hdrpeek's testdata folder), WORK (the case's folder).
"""

import gzip
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import time
import zipfile
import zlib

EMULATOR = os.environ.get("EMULATOR", "").split()
WINDOWS = bool(EMULATOR)
WORK = os.environ["WORK"]
TESTDATA = os.environ["TESTDATA"]
NOT_A_CACHE = b"hdrpeek: %s: not a cache of this version, made anew\n"

# The failures, images and files of the archives' cases; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
from archive_cases import expect, fail, failures, image, write  # noqa: E402
from case_script import run_case  # noqa: E402


def environment(**changes):
    """The environment of a run: a home of the case's own unless a change says otherwise."""
    env = dict(os.environ)
    for name in ("XDG_CACHE_HOME", "LOCALAPPDATA"):
        env.pop(name, None)
    env["HOME"] = os.path.join(WORK, "home")
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def start(*args, env=None, program="HDRPEEK"):
    return subprocess.Popen(EMULATOR + [os.environ[program]] + list(args), cwd=WORK,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env or environment())


def finish(process):
    out, err = process.communicate()
    # Wine may end a program's text lines with CR LF on standard error; the programs do not.
    return process.returncode, out, err.replace(b"\r\n", b"\n")


def run(*args, env=None, program="HDRPEEK"):
    return finish(start(*args, env=env, program=program))


def path(name):
    return os.path.join(WORK, name)


def read(name):
    with open(path(name), "rb") as f:
        return f.read()


def changed(data):
    """Other bytes of the same length after the head, so the header and the chip stay."""
    return data[:0x1000] + bytes(b ^ 0x5A for b in data[0x1000:0x1100]) + data[0x1100:]


def zipped(member, data):
    with zipfile.ZipFile(path("roms/set.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(member, data)


def settle():
    """Waits until every file made so far is at least two seconds old, so that a cache trusts it
    (a change time cannot be set back)."""
    time.sleep(2.2)


def set_times(name, stat):
    os.utime(path(name), ns=(stat.st_atime_ns, stat.st_mtime_ns))


# --- The cache file, read after the README's description -----------------------------------

ENTRY = struct.Struct("<BQQQQqqIQQqqqBIII16s20s")


def parse_cache(data):
    """The entries of a cache file as (path, member, fields) tuples, or None when it is none."""
    if len(data) < 20 or zlib.crc32(data[:-4]) != struct.unpack("<I", data[-4:])[0]:
        return None
    magic, version, count = struct.unpack_from("<8sII", data)
    if magic != b"n64tools" or version != 1:
        return None
    at, entries = 16, []
    for _ in range(count):
        texts = []
        for _ in range(2):
            (length,) = struct.unpack_from("<H", data, at)
            texts.append(data[at + 2:at + 2 + length].decode())
            at += 2 + length
        entries.append((texts[0], texts[1], list(ENTRY.unpack_from(data, at)), at))
        at += ENTRY.size
    return entries if at == len(data) - 4 else None


def poisoned(data):
    """The cache with every entry's SHA-1 changed and the file sealed again: what a disk that
    changed bytes under unchanged times would leave a run to believe."""
    out = bytearray(data[:-4])
    for _, _, _, at in parse_cache(data):
        sha1 = at + ENTRY.size - 20
        out[sha1:sha1 + 20] = bytes(20 * [0xEE])
    return bytes(out) + struct.pack("<I", zlib.crc32(bytes(out)))


def cache_entries(name):
    entries = parse_cache(read(name))
    if entries is None:
        fail("%s is not a whole cache" % name)
        return []
    return entries


def json_sha1s(out):
    return [line.split(b'"sha1":"')[1][:40] for line in out.splitlines() if b'"sha1"' in line]


# --- Cases ---------------------------------------------------------------------------------

RUN = ["-c", "-H", "--dat", "collection.dat", "--json"]


def collection():
    """Loose images in each byte order, a gzip file and a zip member."""
    shutil.copy(os.path.join(TESTDATA, "collection.dat"), path("collection.dat"))
    image("good", "z64", "roms/a.z64")
    image("cic6103", "v64", "roms/b.v64")
    image("cic6105", "n64", "roms/c.n64")
    image("bad", "z64", "bad.z64")
    zipped("m.z64", read("bad.z64"))
    write("roms/g.z64.gz", gzip.compress(read("roms/a.z64")))
    os.remove(path("bad.z64"))


def same_as_without(label, *args):
    """Runs with the cache `args` name and with --no-cache; both must print the same."""
    got = run(*args)
    truth = run("--no-cache", *[a for a in args if a not in ("--cache", "run.cache")])
    expect(label + ": output with the cache", got[1], truth[1])
    expect(label + ": status with the cache", got[0], truth[0])
    expect(label + ": messages", got[2], b"")
    return got


def case_changes():
    collection()
    settle()
    cached = ["--cache", "run.cache"] + RUN + ["roms"]
    cold = same_as_without("cold", *cached)
    expect("entries of the cold run", len(cache_entries("run.cache")), 5)
    before = read("run.cache")
    warm = same_as_without("warm", *cached)
    expect("warm output", warm[1], cold[1])
    expect("a warm run learns nothing and writes nothing", read("run.cache"), before)

    # A cache that says other sums of unchanged files is believed: the warm run reads no image
    # past its head. --no-cache is the way to see the bytes as they are.
    write("run.cache", poisoned(before))
    believed = run(*cached)
    expect("sums taken from the cache", json_sha1s(believed[1]), 5 * [b"ee" * 20])
    expect("sums read with --no-cache", json_sha1s(run("--no-cache", *RUN, "roms")[1]),
           json_sha1s(cold[1]))
    write("run.cache", before)

    # Each change is seen at the next run, which reports the image as it now is.
    a = os.stat(path("roms/a.z64"))
    write("roms/a.z64", changed(read("roms/a.z64")))
    set_times("roms/a.z64", a)  # touch -r: the modification time set back
    b = os.stat(path("roms/b.v64"))
    write("roms/b.new", changed(read("roms/b.v64")))
    os.replace(path("roms/b.new"), path("roms/b.v64"))  # another file of the same size
    set_times("roms/b.v64", b)
    os.rename(path("roms/c.n64"), path("roms/moved.n64"))
    z = os.stat(path("roms/set.zip"))
    zipped("m.z64", changed(image("bad", "z64", "bad.z64")))
    os.remove(path("bad.z64"))
    set_times("roms/set.zip", z)
    after = same_as_without("changed", *cached)
    old, new = cold[1].splitlines(), after[1].splitlines()
    expect("lines after the changes", len(new), len(old))
    for index, what in enumerate(["a.z64", "b.v64", "g.z64.gz", "moved.n64", "set.zip#m.z64"]):
        if what != "g.z64.gz" and index < len(new) and new[index] == old[index]:
            fail("%s is reported as it was" % what)

    # Changed within the same second as the read: never kept, so a change that keeps its time
    # is seen all the same.
    d = image("good", "z64", "roms/d.z64")
    same_as_without("new file", *cached)
    expect("a file changed within two seconds is not kept",
           [e[0] for e in cache_entries("run.cache") if e[0].endswith("d.z64")], [])
    stat = os.stat(path("roms/d.z64"))
    write("roms/d.z64", changed(d))
    set_times("roms/d.z64", stat)
    same_as_without("changed in the same second", *cached)

    settle()
    same_as_without("settled", *cached)
    kept = read("run.cache")
    same_as_without("settled, warm", *cached)
    expect("every image is kept once settled", read("run.cache"), kept)


def case_damaged():
    """Cut, changed, another version, empty, not a cache, a folder: the same output, one line
    that says so, and a whole cache again afterwards."""
    collection()
    settle()
    args = ["--cache", "run.cache"] + RUN + ["roms"]
    truth = run("--no-cache", *RUN, "roms")
    run(*args)
    good = read("run.cache")
    version = bytearray(good[:-4])
    version[8] = 2
    version = bytes(version) + struct.pack("<I", zlib.crc32(bytes(version)))
    middle = len(good) // 2
    cases = [
        ("cut", good[:middle]),
        ("a byte changed", good[:middle] + bytes([good[middle] ^ 1]) + good[middle + 1:]),
        ("another version", version),
        ("empty", b""),
        ("not a cache", b"[images]\nroms/a.z64=1\n"),
    ]
    message = NOT_A_CACHE % b"run.cache"
    for name, data in cases:
        write("run.cache", data)
        got = run(*args)
        expect(name + ": output", got[1], truth[1])
        expect(name + ": status", got[0], truth[0])
        expect(name + ": message", got[2], message)
        expect(name + ": made anew", len(cache_entries("run.cache")), 5)
        expect(name + ": then trusted", run(*args)[2], b"")
    os.remove(path("run.cache"))
    os.mkdir(path("run.cache"))
    got = run(*args)
    expect("a folder: output", got[1], truth[1])
    expect("a folder: message", got[2], b"hdrpeek: cannot write run.cache: not a regular file\n")
    expect("a folder is left as it was", os.listdir(path("run.cache")), [])


def case_unwritable():
    """A cache that cannot be written: one line, the exit status and the output unchanged."""
    collection()
    write("notes", b"not a folder\n")
    settle()
    truth = run("--no-cache", *RUN, "roms")
    cases = [("named", ["--cache", "notes/images"], None, "notes/images")]
    # Wine keeps %LOCALAPPDATA% its own, so only a POSIX system's folder can be made a file.
    if not WINDOWS:
        cases.append(("the user's", [], environment(XDG_CACHE_HOME=path("notes")),
                      path("notes") + "/n64tools/images"))
    for label, args, env, name in cases:
        got = run(*args, *RUN, "roms", env=env)
        expect(label + ": output", got[1], truth[1])
        expect(label + ": status", got[0], truth[0])
        prefix = b"hdrpeek: cannot write %s: " % name.encode()
        if not got[2].startswith(prefix) or got[2].count(b"\n") != 1:
            fail("%s: message %r does not start with %r" % (label, got[2], prefix))
    expect("the file in the folder's place", read("notes"), b"not a folder\n")
    # A cache named after a file that the run reads never replaces it.
    for name in ("collection.dat", "roms/a.z64", "fix.dat"):
        if not os.path.exists(path(name)):
            write(name, b"kept\n")
        kept = read(name)
        got = run("--cache", name, "--fixdat", "fix.dat", "--missing", *RUN, "roms")
        expect(name + ": message", got[2],
               b"hdrpeek: cannot write %s: it is a file that the run reads\n" % name.encode())
        expect(name + ": kept", read(name), kept)


def case_at_once():
    """Runs at once over one cache: each prints what it should, and the cache stays whole."""
    collection()
    for name in ("x", "y", "z"):
        image("sample", "n64", "roms/%s.n64" % name)
    os.mkdir(path("cache"))
    settle()
    truth = run("--no-cache", *RUN, "roms")
    for round in ("cold", "warm"):
        runs = [finish(p) for p in [start("--cache", "cache/images", *RUN, "roms")
                                    for _ in range(4)]]
        for got in runs:
            expect(round + ": output", got[1], truth[1])
            expect(round + ": messages", got[2], b"")
        expect(round + ": entries", len(cache_entries("cache/images")), 8)
        expect(round + ": nothing left beside the cache", os.listdir(path("cache")), ["images"])


def case_location():
    """Where the cache is: the user's cache folder, --cache, --no-cache; none without a home,
    for the classic run or for a run that reads only heads."""
    collection()
    settle()
    truth = run("--no-cache", *RUN, "roms")

    def made(label, args, env, where):
        for name in ("home", "xdg", "rel", "named.cache"):
            if os.path.isdir(path(name)):
                shutil.rmtree(path(name))
            elif os.path.exists(path(name)):
                os.remove(path(name))
        got = run(*args, env=env)
        if args[-1] == "roms" and "-j" not in args:
            expect(label + ": output", got[1], truth[1])
        expect(label + ": messages", got[2], b"")
        found = sorted(os.path.relpath(os.path.join(top, f), WORK)
                       for top, _, files in os.walk(WORK)
                       for f in files if f in ("images", "named.cache"))
        expect(label + ": caches", found, where)

    if WINDOWS:
        # Wine sets %LOCALAPPDATA% to its prefix's own folder whatever the environment says.
        local = subprocess.run(EMULATOR + ["cmd", "/c", "echo %LOCALAPPDATA%"], cwd=WORK,
                               stdin=subprocess.DEVNULL, capture_output=True)
        cache = local.stdout.decode().strip() + "\\n64tools\\images"
        unix = subprocess.run(EMULATOR + ["winepath", "-u", cache], cwd=WORK,
                              stdin=subprocess.DEVNULL, capture_output=True).stdout.decode().strip()
        got = run(*RUN, "roms")
        expect("%LOCALAPPDATA%: output", got[1], truth[1])
        expect("%LOCALAPPDATA%: messages", got[2], b"")
        entries = parse_cache(open(unix, "rb").read()) if os.path.isfile(unix) else None
        here = path("roms/a.z64").replace("/", "\\")
        mine = [e[0] for e in entries or [] if e[0].endswith(here)]
        expect("%LOCALAPPDATA%\\n64tools\\images holds the run's images", len(mine), 1)
        expect("an absolute Windows name", mine[0][1:3] if mine else "", ":\\")
    else:
        made("$XDG_CACHE_HOME", RUN + ["roms"], environment(XDG_CACHE_HOME=path("xdg")),
             ["xdg/n64tools/images"])
        made("empty $XDG_CACHE_HOME", RUN + ["roms"], environment(XDG_CACHE_HOME=""),
             ["home/.cache/n64tools/images"])
        made("relative $XDG_CACHE_HOME", RUN + ["roms"], environment(XDG_CACHE_HOME="rel"),
             ["home/.cache/n64tools/images"])
        made("no home", RUN + ["roms"], environment(HOME=None), [])
        made("empty home", RUN + ["roms"], environment(HOME=""), [])
        made("the classic run", ["roms/a.z64"], environment(XDG_CACHE_HOME=path("xdg")), [])
        made("heads only", ["-j", "roms"], environment(XDG_CACHE_HOME=path("xdg")), [])
    user = environment(XDG_CACHE_HOME=path("xdg"))
    made("--no-cache", ["--no-cache"] + RUN + ["roms"], user, [])
    made("--cache", ["--cache", "named.cache"] + RUN + ["roms"], user, ["named.cache"])
    made("--cache, then --no-cache", ["--cache", "named.cache", "--no-cache"] + RUN + ["roms"],
         user, [])
    made("--no-cache, then --cache", ["--no-cache", "--cache", "named.cache"] + RUN + ["roms"],
         user, ["named.cache"])


def case_romfix():
    """romfix -n --dat keeps the sums of its look-ups in the same cache as hdrpeek, and takes
    them from it: the same lines, and the same images written, as with --no-cache."""
    collection()
    settle()
    args = ["-n", "--dat", "collection.dat", "--dry-run", "roms"]

    def romfix(*given, env=None):
        return run(*given, env=env, program="ROMFIX")

    truth = romfix("--no-cache", *args)
    if b"roms/a.z64 -> " not in truth[1]:
        fail("romfix names no image of the DAT: %r" % (truth,))
    cached = ["--cache", "run.cache"] + args
    expect("cold", romfix(*cached), truth)
    expect("entries of the cold run", len(cache_entries("run.cache")), 5)
    before = read("run.cache")
    expect("warm", romfix(*cached), truth)
    expect("a warm run learns nothing and writes nothing", read("run.cache"), before)

    # Sums that the cache says are believed: the warm run reads no image to look it up.
    write("run.cache", poisoned(before))
    if b"roms/a.z64: no name in the DAT or database" not in romfix(*cached)[2]:
        fail("romfix read an image that the cache holds")

    # What hdrpeek -H kept serves romfix whole, and the other way round.
    os.remove(path("run.cache"))
    run("--cache", "run.cache", "-H", "roms")
    before = read("run.cache")
    expect("after hdrpeek", romfix(*cached), truth)
    expect("romfix takes what hdrpeek kept", read("run.cache"), before)
    os.remove(path("run.cache"))
    romfix(*cached)
    before = read("run.cache")
    hashed = run("--no-cache", "-H", "--json", "roms")
    expect("hdrpeek after romfix", run("--cache", "run.cache", "-H", "--json", "roms"), hashed)
    expect("hdrpeek takes what romfix kept", read("run.cache"), before)

    # A fixed checksum makes another image, whose sums no entry holds: the DAT names the
    # member's fixed image, which only a read finds.
    romfix("--no-cache", "-c", "-o", "fixed", "roms/set.zip")
    fixed = read("fixed/m.z64")
    write("fixed.dat", b'<?xml version="1.0"?>\n<datafile><header><name>fixed</name></header>'
          b'<game name="Fixed Game"><rom name="m.z64" size="%d" sha1="%s"/></game></datafile>\n'
          % (len(fixed), hashlib.sha1(fixed).hexdigest().encode()))
    fixing = ["-c", "-n", "--dat", "fixed.dat", "--dry-run", "roms/set.zip"]
    got = romfix("--cache", "run.cache", *fixing)
    expect("-c", got, romfix("--no-cache", *fixing))
    if b"Fixed Game" not in got[1]:
        fail("the fixed image is not named: %r" % (got,))

    # Written for real, the same images.
    out = {}
    for name, given in (("cached", ["--cache", "run.cache"]), ("read", ["--no-cache"])):
        got = romfix(*given, "-n", "--dat", "collection.dat", "-o", name, "roms")
        expect(name + ": lines", got[1].replace(name.encode(), b"OUT"),
               truth[1].replace(b"roms/a.z64 -> roms/", b"roms/a.z64 -> OUT/"))
        out[name] = sorted((f, read(os.path.join(name, f))) for f in os.listdir(path(name)))
    expect("the images written", out["cached"], out["read"])

    # A change is seen.
    a = os.stat(path("roms/a.z64"))
    write("roms/a.z64", changed(read("roms/a.z64")))
    set_times("roms/a.z64", a)
    now = romfix("--no-cache", *args)
    expect("changed", romfix(*cached), now)
    if b"roms/a.z64: no name in the DAT or database" not in now[2]:
        fail("the changed image is still named: %r" % (now,))

    # The messages, which change no exit status, before the images' own.
    write("run.cache", b"")
    got = romfix(*cached)
    expect("damaged", got, (now[0], now[1], b"romfix: run.cache: not a cache of this version, "
                                            b"made anew\n" + now[2]))
    dat = read("collection.dat")
    got = romfix("--cache", "collection.dat", *args)
    expect("the DAT", got, (now[0], now[1], b"romfix: cannot write collection.dat: it is a file "
                                            b"that the run reads\n" + now[2]))
    expect("the DAT is kept", read("collection.dat"), dat)
    write("notes", b"not a folder\n")
    settle()
    got = romfix("--cache", "notes/images", *args)
    expect("unwritable: lines", got[:2], now[:2])
    # Written at the end, its line comes after the images' own.
    if not (got[2].startswith(now[2]) and
            got[2][len(now[2]):].startswith(b"romfix: cannot write notes/images: ")):
        fail("unwritable: %r" % (got[2],))

    # The user's cache, for -n --dat alone.
    if not WINDOWS:
        romfix("-t", "z64", "--dry-run", "roms")
        expect("no cache without -n --dat", os.path.exists(path("home/.cache")), False)
        romfix(*args)
        expect("the user's cache", len(cache_entries("home/.cache/n64tools/images")), 5)


if __name__ == "__main__":
    run_case(globals(), WORK)

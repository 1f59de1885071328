#!/usr/bin/env python3
"""Runs hdrpeek or romfix over a few dozen images, loose and zipped, in a real terminal (a pseudo-terminal that
util-linux's `script` opens) with standard output redirected, and checks the progress line as a
person would see it: drawn at once, in its documented form, a message of the run on a line of
its own, and nothing left of the line at the end. Then checks that the same run writes no byte
of it when standard error is a file or a pipe, when standard output is the terminal too, or in
the classic run.

    progress_terminal.py hdrpeek|romfix PROGRAM MKIMAGE WORK_DIR
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import zipfile

program_name, program, mkimage, work = sys.argv[1:5]
program, mkimage = os.path.abspath(program), os.path.abspath(mkimage)
IMAGES = 40
failures = []


def fail(text):
    failures.append(text)


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
subprocess.run([mkimage, "many", str(IMAGES), os.path.join(work, "roms")], check=True)
subprocess.run([mkimage, "sample", "z64", os.path.join(work, "one.z64")], check=True)
jobs = sum(len(files) for _, _, files in os.walk(os.path.join(work, "roms")))
# A zip archive stands for its members, images or not: three in the count for one file.
with zipfile.ZipFile(os.path.join(work, "roms", "packed.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    with open(os.path.join(work, "one.z64"), "rb") as f:
        one = f.read()
    z.writestr("a.z64", one)
    z.writestr("b.z64", one)
    z.writestr("notes.txt", "Not an image.\n")
# Its three members, and the one name after the folder that the run cannot read.
jobs += 3 + 1

if program_name == "hdrpeek":
    # /proc/self/mem cannot be read: its message comes in the middle of the run.
    args = ["-c", "roms", "/proc/self/mem"]
    message = "hdrpeek: /proc/self/mem: read error"
    classic = [program, "one.z64"]
else:
    args = ["-t", "z64", "--force", "-o", "out", "roms", "missing.z64"]
    message = "romfix: missing.z64: not found"
    os.makedirs(os.path.join(work, "out"))
    classic = None
LINE = re.compile(r"%s: \d+ of %d images, [0-9.]+ of [0-9.]+ (bytes|KiB|MiB|GiB)"
                  r"(, \d+:\d\d(:\d\d)? left)?" % (program_name, jobs))


def in_terminal(command):
    """What the terminal shows of a shell command run in it: every byte written to it."""
    done = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=work,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    return done.stdout


def screen(data):
    """The lines that a terminal holds after `data`: a return goes back to the start of the
    line, and every other character overwrites the one under the cursor."""
    lines = []
    for segment in data.decode("utf-8", "replace").split("\n"):
        cells, cursor = [], 0
        for c in segment:
            if c == "\r":
                cursor = 0
                continue
            if cursor < len(cells):
                cells[cursor] = c
            else:
                cells.append(c)
            cursor += 1
        lines.append("".join(cells).rstrip(" "))
    return lines


def redirected(**streams):
    done = subprocess.run([program] + args, cwd=work, stdin=subprocess.DEVNULL, **streams)
    return done


quoted = shlex.join([program] + args)
terminal = in_terminal("exec %s >terminal.out" % quoted)
drawn = [part for part in terminal.decode("utf-8", "replace").split("\r")
         if part.strip(" \n") and part.strip("\n") != message]
if not terminal.startswith(("\r%s: 0 of %d images, " % (program_name, jobs)).encode()):
    fail("the line is not drawn first, at 0 of %d images: %r" % (jobs, terminal[:80]))
for line in drawn:
    if not LINE.fullmatch(line.rstrip(" ")):
        fail("not a progress line: %r" % line)
if screen(terminal) != [message, ""]:
    fail("the terminal holds %r, not the message alone and an empty line" % screen(terminal))

# With standard error a file or a pipe, it holds the message and nothing else, and standard
# output is the same as when the line was drawn.
if program_name == "romfix":
    shutil.rmtree(os.path.join(work, "out"))
    os.makedirs(os.path.join(work, "out"))
with open(os.path.join(work, "file.err"), "wb") as err, \
        open(os.path.join(work, "file.out"), "wb") as out:
    redirected(stdout=out, stderr=err)
piped = redirected(stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
for label, got in (("a file", open(os.path.join(work, "file.err"), "rb").read()),
                   ("a pipe", piped.stderr)):
    if got != (message + "\n").encode():
        fail("standard error as %s holds %r" % (label, got))
if open(os.path.join(work, "terminal.out"), "rb").read() != \
        open(os.path.join(work, "file.out"), "rb").read():
    fail("standard output differs when the progress line is drawn")

# Standard output on the terminal too: the line would cut the output, so there is none.
both = in_terminal("exec %s" % quoted)
if re.search(rb"\d+ of %d images" % jobs, both):
    fail("a progress line with standard output on the terminal")
if classic is not None:
    alone = in_terminal("exec %s >classic.out" % shlex.join(classic))
    if alone:
        fail("the classic run writes %r to the terminal" % alone)

if failures:
    sys.exit("\n".join(failures) + "\nterminal bytes: %r" % terminal)
shutil.rmtree(work)

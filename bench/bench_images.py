"""Writes the 64 images of 8 MiB that the archive benches read: a byte-order mark, then bytes
drawn unevenly from a small alphabet, which deflate takes to about half (what real images do),
in the three byte orders in turn.

    python3 bench_images.py zip DIR     each image alone in DIR/imgNN.zip (deflate level 6), as
                                        imgNN.z64, .v64 or .n64 by its order
    python3 bench_images.py loose DIR   each image as DIR/imgNN.z64, whatever its order, so that
                                        one pattern names them all
"""

import os
import random
import sys
import zipfile

MARKS = [b"\x80\x37\x12\x40", b"\x37\x80\x40\x12", b"\x40\x12\x37\x80"]
ALPHABET = bytes(range(0, 256, 7))
WEIGHTS = [1.0 / (i + 1) for i in range(len(ALPHABET))]


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    for i in range(64):
        rng = random.Random(i)
        image = MARKS[i % 3] + bytes(rng.choices(ALPHABET, WEIGHTS, k=8 * 1048576 - 4))
        if kind == "zip":
            name = "img%02d.%s" % (i, ("z64", "v64", "n64")[i % 3])
            with zipfile.ZipFile(os.path.join(folder, "img%02d.zip" % i), "w",
                                 zipfile.ZIP_DEFLATED, compresslevel=6) as z:
                z.writestr(name, image)
        else:
            with open(os.path.join(folder, "img%02d.z64" % i), "wb") as f:
                f.write(image)


if __name__ == "__main__":
    main()

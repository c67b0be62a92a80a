#!/usr/bin/python3
"""Checks a BMP file's headers with struct, independently of the program:
bmp_header.py FILE WIDTH HEIGHT BITS. Prints what is wrong and fails."""
import os
import struct
import sys


def main():
    path, width, height, bits = sys.argv[1], *map(int, sys.argv[2:5])
    data = open(path, "rb").read()
    key, size, r1, r2, offset = struct.unpack_from("<HIHHI", data, 0)
    (hsize, w, h, planes, count, compression, image, _, _, used, _) = struct.unpack_from(
        "<IiiHHIIiiII", data, 14)
    colors = used or {1: 2, 4: 16, 8: 256, 16: 3}.get(count, 0)
    row = (count * w + 31) // 32 * 4
    wrong = []
    checks = [
        (key == 19778, "key %d" % key),
        (size == os.path.getsize(path), "file size %d of %d" % (size, os.path.getsize(path))),
        (r1 == 0 and r2 == 0, "reserved words"),
        (hsize == 40, "header size %d" % hsize),
        (offset == 14 + 40 + 4 * colors, "bits offset %d" % offset),
        ((w, h, planes, count) == (width, height, 1, bits), "size %d x %d, %d planes, %d bits" % (w, h, planes, count)),
        (row % 4 == 0 and len(data) - offset == row * h, "rows: %d bytes for %d of %d" % (len(data) - offset, h, row)),
        (image in (0, row * h), "image size %d" % image),
    ]
    wrong = [what for ok, what in checks if not ok]
    for what in wrong:
        print(what)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())

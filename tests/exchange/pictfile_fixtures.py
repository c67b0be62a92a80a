#!/usr/bin/env python3
"""Writes the picture files the import tests read, built from the published
layouts with nothing but struct (and ppmtobmp for the bitmaps):

    pictfile_fixtures.py DIR

place.wmf   placeable, box 0 0 192 96 at 96 units per inch: 2 x 1 in
units0.wmf  placeable with 0 units per inch
nokey.wmf   the metafile alone
pastend.wmf placeable, its size field one word past the file's end
in24.bmp    37 x 21, 24 bits (ppmtobmp)
in1.bmp     16 x 9, 1 bit (ppmtobmp)
notbmp.bmp  text
"""
import os
import struct
import subprocess
import sys


def record(function, *words):
    return struct.pack("<IH", 3 + len(words), function) + struct.pack("<%dh" % len(words), *words)


def metafile(extra_words=0):
    body = (record(0x020B, 0, 0)          # SetWindowOrg y x
            + record(0x020C, 96, 192)     # SetWindowExt y x
            + record(0x0214, 10, 10)      # MoveTo y x
            + record(0x0213, 80, 180)     # LineTo y x
            + record(0x0000))             # end
    words = (18 + len(body)) // 2
    most = max(struct.unpack_from("<I", body, at)[0] for at in (0, 10, 20, 30))
    head = struct.pack("<HHHIHIH", 1, 9, 0x0300, words + extra_words, 0, most, 0)
    return head + body


def placeable(units, box=(0, 0, 192, 96)):
    head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, *box, units, 0)
    check = 0
    for (w,) in struct.iter_unpack("<H", head):
        check ^= w
    return head + struct.pack("<H", check)


def bitmap(folder, name, width, height, args, magic, maxval):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            if magic == b"P6":
                pixels += bytes(((x * 7) % 256, (y * 11) % 256, (x * y) % 256))
    if magic == b"P4":
        row = (width + 7) // 8
        for y in range(height):
            bits = 0
            for x in range(width):
                bits |= ((x + y) & 1) << (row * 8 - 1 - x)
            pixels += bits.to_bytes(row, "big")
    head = magic + b"\n%d %d\n" % (width, height) + (b"%d\n" % maxval if maxval else b"")
    made = subprocess.run(["ppmtobmp"] + args, input=head + bytes(pixels), capture_output=True)
    if made.returncode != 0:
        sys.exit("ppmtobmp failed: " + made.stderr.decode())
    with open(os.path.join(folder, name), "wb") as f:
        f.write(made.stdout)


def main():
    folder = sys.argv[1]
    files = {
        "place.wmf": placeable(96) + metafile(),
        "units0.wmf": placeable(0) + metafile(),
        "nokey.wmf": metafile(),
        "pastend.wmf": placeable(96) + metafile(extra_words=1),
        "notbmp.bmp": b"not a bitmap at all\n" * 4,
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    bitmap(folder, "in24.bmp", 37, 21, ["-bpp", "24"], b"P6", 255)
    bitmap(folder, "in1.bmp", 16, 9, ["-bpp", "1"], b"P4", 0)


main()

#!/usr/bin/env python3
"""Checks the preview block at the end of a saved document with nothing but
python: the trailer by its magic, the CRC-16/ARC by its own code, section 0
through zlib into a BMP that `file` recognises.

    preview_check.py FILE WIDTH HEIGHT   the block is there and sound
    preview_check.py FILE none           the file ends without a block
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

MAGIC = b"~Q@d2!h\0"


def crc16_arc(data, crc=0):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def fail(text):
    print(text)
    sys.exit(1)


def main():
    assert crc16_arc(b"123456789") == 0xBB3D
    data = open(sys.argv[1], "rb").read()
    if sys.argv[2] == "none":
        if data.endswith(MAGIC):
            fail("unexpected preview block")
        return
    width, height = int(sys.argv[2]), int(sys.argv[3])
    if len(data) < 56 or data[-8:] != MAGIC:
        fail("no trailer")
    trailer = data[-56:]
    lengths = struct.unpack("<10I", trailer[:40])
    kind, crc = struct.unpack("<II", trailer[40:48])
    if kind != 1 or any(lengths[1:]) or crc >> 16:
        fail("bad trailer fields %r %d %x" % (lengths, kind, crc))
    body = data[:-56]
    if crc16_arc(body) != crc:
        fail("crc mismatch")
    flipped = bytearray(body)
    flipped[len(flipped) // 3] ^= 0x01
    if crc16_arc(bytes(flipped)) == crc:
        fail("a flipped byte keeps the crc")
    start = len(body) - sum(lengths)
    bmp = zlib.decompress(body[start:start + lengths[0]])
    if bmp[:2] != b"BM" or struct.unpack("<I", bmp[2:6])[0] != len(bmp):
        fail("bmp header size %d, length %d" % (struct.unpack("<I", bmp[2:6])[0], len(bmp)))
    w, h, planes, bits = struct.unpack("<iiHH", bmp[18:30])
    if (w, h, bits) != (width, height, 24):
        fail("bmp %dx%d %d bits, wanted %dx%d" % (w, h, bits, width, height))
    with tempfile.NamedTemporaryFile(suffix=".bmp", delete=False) as f:
        f.write(bmp)
    try:
        kind = subprocess.run(["file", "-b", f.name], capture_output=True, text=True).stdout
    finally:
        os.unlink(f.name)
    if "PC bitmap" not in kind:
        fail("file says: " + kind)


main()

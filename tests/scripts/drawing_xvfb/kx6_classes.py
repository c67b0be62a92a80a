#!/usr/bin/env python3
"""Reads a saved drawing with struct alone: the header magic (at 0, or at 128
behind a prefix), the class-name table the header points at, and the
trailer. Prints the class names one a line; exits 1 with the reason when the
file is not sound."""
import struct
import sys

MAGIC = 0x00ABCDE0
TRAILER = b"~Q@d2!h"
# Bytes following an integer's first byte, by its high nibble.
FOLLOW = (0, 0, 0, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0, 0, 0)


def fail(why):
    print(why)
    sys.exit(1)


def compact(data, at):
    """A stored integer: one signed byte, or a head byte whose high nibble
    says how many big-endian bytes follow. The value and where it ends."""
    if at >= len(data):
        fail("an integer runs past the end")
    head = data[at]
    k = FOLLOW[head >> 4]
    if at + 1 + k > len(data):
        fail("an integer runs past the end")
    v = struct.unpack_from(">b", data, at)[0] & 0xFFFFFFFF
    if k:
        v ^= 0x30 + 0x10 * k
    for i in range(k):
        v = (v * 256 + data[at + 1 + i]) & 0xFFFFFFFF
    return struct.unpack(">i", struct.pack(">I", v))[0], at + 1 + k


def main(path):
    data = open(path, "rb").read()
    prefix = None
    for at in (0, 128):
        if len(data) >= at + 64 and struct.unpack_from(">I", data, at)[0] & ~0xF == MAGIC:
            prefix = at
            break
    if prefix is None:
        fail("no header magic at 0 or 128")
    version = struct.unpack_from(">I", data, prefix + 4)[0]
    # Segment n's offset is the word at 8 + 4 n, counted from the header.
    table = struct.unpack_from(">I", data, prefix + 12)[0] + prefix
    if table >= len(data):
        fail("the class table lies past the end")
    count, at = compact(data, table)
    names = []
    for _ in range(count):
        length, at = compact(data, at)
        if length < 0 or at + length > len(data):
            fail("a class name runs past the end")
        names.append(data[at:at + length].decode("latin-1"))
        at += length
        if version > 0:
            _, at = compact(data, at)  # the class's revision
    # The trailer is written as a C string, its NUL with it.
    if not (data.endswith(TRAILER + b"\0") or data.endswith(TRAILER)):
        fail("no trailer at the end")
    for name in names:
        print(name)


if __name__ == "__main__":
    main(sys.argv[1])

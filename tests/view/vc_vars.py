#!/usr/bin/env python3
"""Prints the shaded-display settings a document file keeps in its variable
section (segment 4), read apart from the program: "$VISUALCON" as its 16
bytes, "$DEFAULTLIGHT" as the 46 little-endian doubles its 368 bytes hold.

    vc_vars.py FILE
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'model'))
from stream_layout import varint  # noqa: E402


def counted_bytes(b, at):
    """A count, then each byte as an integer of its own."""
    n, at = varint(b, at)
    out = bytearray()
    for _ in range(n):
        v, at = varint(b, at)
        out.append(v & 0xFF)
    return bytes(out)


def main():
    b = open(sys.argv[1], 'rb').read()
    seg = struct.unpack_from('>6I', b, 12)
    at = seg[3]
    while True:
        _, at = varint(b, at)
        length, at = varint(b, at)
        end = at + length
        n, at = varint(b, at)
        name = b[at:at + n].decode('latin-1')
        at += n
        if name == '$END':
            break
        if name == '$VISUALCON':
            print(name, ' '.join(str(v) for v in counted_bytes(b, at)))
        elif name == '$DEFAULTLIGHT':
            block = counted_bytes(b, at)
            print(name, len(block), ' '.join('%g' % v for v in struct.unpack('<46d', block)))
        at = end


main()

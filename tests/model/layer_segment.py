#!/usr/bin/env python3
"""Decodes the layer segment (segment 2) of a document file apart from the
program: the big-endian header's segment offsets, then the layer count and
one line per layer with its name, attribute word and object count."""
import struct
import sys

from stream_layout import varint


def text(b, at):
    n, at = varint(b, at)
    if n <= 0:
        return '', at
    return b[at:at + n - 1].decode('latin-1'), at + n - 1


def main():
    b = open(sys.argv[1], 'rb').read()
    segments = struct.unpack_from('>6I', b, 12)  # segments 1..6
    at = segments[1]
    count, at = varint(b, at)
    print('layers %d' % count)
    for _ in range(count):
        name, at = text(b, at)
        attrs, at = varint(b, at)
        objects, at = varint(b, at)
        print('layer %s %08x %d' % (name or '(free)', attrs & 0xFFFFFFFF, objects & 0xFFFF))


if __name__ == '__main__':
    main()

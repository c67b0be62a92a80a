#!/usr/bin/env python3
"""Checks an undo file apart from the program: the header of its latest
finish, the serial at each level's position and the (offset, identity) pair
that opens each saved state.

usage: undo_file.py FILE [level:POSITION:SERIAL | state:POSITION:IDENTITY] ...
"""
import struct
import sys


def varint(b, at):
    first = b[at]
    v = first - 256 if first >= 128 else first
    k = {4: 1, 0xB: 1, 5: 2, 0xA: 2, 6: 3, 9: 3, 7: 4, 8: 4}.get(first >> 4, 0)
    if k:
        v ^= 0x30 + 0x10 * k
    for i in range(k):
        v = v * 256 + b[at + 1 + i]
    v &= 0xFFFFFFFF
    return (v - (1 << 32) if v & 0x80000000 else v), at + 1 + k


def main():
    b = open(sys.argv[1], 'rb').read()
    magic, version, data = struct.unpack_from('>III', b, 0)
    assert magic & ~0xF == 0x00ABCDE0, 'magic %08x' % magic
    assert version == 6 and data == 64, (version, data)
    segments = struct.unpack_from('>6I', b, 12)
    assert all(64 <= s <= len(b) for s in segments), segments
    for item in sys.argv[2:]:
        kind, pos, want = item.split(':')
        pos, want = int(pos), int(want)
        got, at = varint(b, pos)
        if kind == 'level':
            assert got == want, 'serial %d at %d, want %d' % (got, pos, want)
        else:
            assert got == pos, 'offset %d at %d' % (got, pos)
            ident, _ = varint(b, at)
            assert ident == want, 'identity %d at %d, want %d' % (ident, pos, want)
    print('ok %d' % (len(sys.argv) - 2))


main()

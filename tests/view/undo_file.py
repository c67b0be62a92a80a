#!/usr/bin/env python3
"""Checks an undo file apart from the program: the header of its latest
finish, the serial at each level's position and the (offset, identity) pair
that opens each saved state.

usage: undo_file.py FILE [level:POSITION:SERIAL | state:POSITION:IDENTITY] ...
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'model'))
from stream_layout import varint  # noqa: E402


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

#!/usr/bin/env python3
"""Lists the preference variables of a document file's variable section
(segment 4), read apart from the program: one line per record, the name,
then for "$GRIDSPACING" the stored double and for "$GRIDTICKS" the integer.

    grid_vars.py FILE
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'model'))
from stream_layout import varint  # noqa: E402

CONSTANTS = {0: 0.0, 1: 1.0, 2: 2.0, 5: 0.25, 6: 0.5, 7: 0.75, 9: -1.0, 10: -2.0, 13: -0.25, 14: -0.5, 15: -0.75}


def double(b, at):
    """The compact double: a constant, the raw value, or sign, exponent and
    the leading bytes of the fraction."""
    first = b[at]
    if first == 0x80:
        return struct.unpack_from('>d', b, at + 1)[0], at + 9
    sign, nibble = first >> 7, (first >> 4) & 7
    if nibble == 0:
        return CONSTANTS[first & 0xF], at + 1
    if nibble == 1:
        e = (first & 0xF) - 7
        frac = b[at + 1] << 44
        bits = (sign << 63) | ((e + 1023) << 52) | frac
        return struct.unpack('>d', struct.pack('>Q', bits))[0], at + 2
    m = nibble - 1
    biased = ((first & 0xF) << 4) | (b[at + 1] >> 4)
    frac = (b[at + 1] & 0xF) << 48
    for i in range(m):
        frac |= b[at + 2 + i] << (40 - 8 * i)
    bits = (sign << 63) | ((biased - 127 + 1023) << 52) | frac
    return struct.unpack('>d', struct.pack('>Q', bits))[0], at + 2 + m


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
        if name == '$GRIDSPACING':
            value, _ = double(b, at)
            print(name, repr(value))
        elif name == '$GRIDTICKS':
            value, _ = varint(b, at)
            print(name, value)
        else:
            print(name)
        at = end


main()

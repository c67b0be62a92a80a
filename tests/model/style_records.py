#!/usr/bin/env python3
"""Style records apart from the program.

write VERSION KIND: prints, as hex, the body of a style record of that class
version built from the record's field lists (doubles in their nine-byte form).
decode FILE: prints the style numbers and records at the start of a file's
data: "record TYPE LENGTH" for a number 0 and its record, else the number."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stream_layout import varint  # noqa: E402


def long_(v):
    if -64 <= v <= 63:
        return bytes([v & 0xFF])
    taken, rest = [], v
    while True:
        taken.append(rest & 0xFF)
        rest >>= 8
        if len(taken) == 4 or -16 <= rest <= 15:
            break
    k = len(taken)
    return bytes([(rest ^ (0x30 + 0x10 * k)) & 0xFF]) + bytes(reversed(taken))


def dbl(v):
    return b'\x80' + struct.pack('>d', v)


def chars(text):
    return long_(len(text)) + text


def record(version, kind):
    out = bytearray()
    code = {'char': 0, 'text': 1, 'para': 2, 'hatch': 3}[kind]
    name = b'Title' if kind == 'char' else b''
    out += long_(code) + long_(len(name))
    if name:
        out += chars(name)
    if kind == 'char':
        out += dbl(10.5) + dbl(-0.25) + long_(1) + long_(4) + long_(5) + chars(b'Times')
        if version >= 2:
            out += bytes([3])
    elif kind == 'text':
        out += b''.join(dbl(v) for v in (1, 2, 3, 4))
    elif kind == 'para':
        out += long_(1) + b''.join(dbl(v) for v in (0.5, 1.5, -0.25, 2, 3))
    else:
        out += long_(1) + b''.join(dbl(v) for v in (0.5, 0.25, 0.125, 2))
        if version >= 5:
            out += dbl(1) + dbl(2)
        out += b''.join(dbl(v) for v in (1, 2, 3, 4, 5)) + long_(2) + long_(7) + dbl(6) + dbl(7)
        if version >= 4:
            out += long_(1) + dbl(0.5) + long_(2) + b''.join(dbl(v) for v in (0.125, 0.25, 0, 0, 0, 0))
    return bytes(out)


def decode(path, count):
    b = open(path, 'rb').read()
    at = struct.unpack_from('>I', b, 8)[0]
    for _ in range(count):
        n, at = varint(b, at)
        if n:
            print(n)
            continue
        t, at = varint(b, at)
        length, at = varint(b, at)
        print('record', t, length)
        at += length


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        print(record(int(sys.argv[2]), sys.argv[3]).hex())
    else:
        decode(sys.argv[2], int(sys.argv[3]))

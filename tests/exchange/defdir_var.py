#!/usr/bin/env python3
"""The "$DEFAULTDIR" record of a document file's variable section (segment
4), read apart from the program: its stored length as an "i" field, then that
many bytes (at most 2382) each an integer field of its own.

    defdir_var.py show FILE
        prints "length N", "bytes M", "path K TEXT" for the five fields at
        0, 261, 522, 783 and 1044 (each up to its NUL), and "tail HEX" for
        the 1077 bytes behind them
    defdir_var.py write FILE OUT LENGTH FILL [COUNT]
        writes FILE again as OUT with the record's stored length LENGTH and
        COUNT bytes (default: the clamped LENGTH) of FILL ("tail": the
        file's own block with a pattern in its tail); the segments behind
        the record move with it
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'model'))
from stream_layout import varint  # noqa: E402

NAME = '$DEFAULTDIR'
BLOCK = 2382
FIELD = 261
KINDS = 5


def encoded(v):
    """The shortest encoding varint reads back as v."""
    for k in range(5):
        if k == 0:
            raw = bytes([v & 0xFF])
        else:
            top = ((v >> (8 * k)) ^ (0x30 + 0x10 * k)) & 0xFF
            raw = bytes([top] + [(v >> (8 * (k - 1 - i))) & 0xFF for i in range(k)])
        try:
            if varint(raw, 0) == (v, len(raw)):
                return raw
        except IndexError:
            pass
    raise ValueError('no encoding for %d' % v)


def find(b):
    """The record's start, where its data begins and where it ends."""
    seg = struct.unpack_from('>6I', b, 12)
    at = seg[3]
    while True:
        start = at
        _, at = varint(b, at)
        length, at = varint(b, at)
        end = at + length
        n, at = varint(b, at)
        name = b[at:at + n].decode('latin-1')
        at += n
        if name == '$END':
            raise SystemExit('no %s record' % NAME)
        if name == NAME:
            return start, at, end
        at = end


def read(b, at, end):
    length, at = varint(b, at)
    block = bytearray()
    for _ in range(max(0, min(length, BLOCK))):
        if at >= end:
            break
        v, at = varint(b, at)
        block.append(v & 0xFF)
    return length, bytes(block)


def show(path):
    b = open(path, 'rb').read()
    _, at, end = find(b)
    length, block = read(b, at, end)
    print('length', length)
    print('bytes', len(block))
    for k in range(KINDS):
        field = block[k * FIELD:(k + 1) * FIELD]
        print('path', k + 1, field.split(b'\0', 1)[0].decode('latin-1'))
    print('tail', block[KINDS * FIELD:].hex())


def pattern():
    return bytes((k * 7 + 3) & 0xFF for k in range(BLOCK - KINDS * FIELD))


def write(path, out, length, fill, count=None):
    b = open(path, 'rb').read()
    start, at, end = find(b)
    if fill == 'tail':
        _, block = read(b, at, end)
        data = block[:KINDS * FIELD] + pattern()
    else:
        n = max(0, min(length, BLOCK)) if count is None else count
        data = bytes([ord(fill)]) * n
    kind, p = varint(b, start)
    _, p = varint(b, p)
    body = b[p:at]  # the name's length and the name
    payload = body + encoded(length) + b''.join(encoded(v) for v in data)
    record = encoded(kind) + encoded(len(payload)) + payload
    delta = len(record) - (end - start)
    new = bytearray(b[:start] + record + b[end:])
    # Offsets in the header behind the record move with it.
    for off in [8] + [12 + 4 * i for i in range(6)]:
        v = struct.unpack_from('>I', b, off)[0]
        if v > start:
            struct.pack_into('>I', new, off, v + delta)
    open(out, 'wb').write(bytes(new))


def main():
    if sys.argv[1] == 'show':
        show(sys.argv[2])
    elif sys.argv[1] == 'pattern':
        print(pattern().hex())
    else:
        count = int(sys.argv[6]) if len(sys.argv) > 6 else None
        write(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], count)


if __name__ == '__main__':
    main()

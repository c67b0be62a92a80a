#!/usr/bin/env python3
"""Decodes a document file apart from the program: the big-endian header, the
top-level record framing, segment 5 (long record lengths) and segment 1 (the
class names), and prints one line per item."""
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
    seg = struct.unpack_from('>6I', b, 12)  # segments 1..6
    assert struct.unpack_from('>I', b, 36)[0] == 0 and b[41:60] == bytes(19)
    flags = b[40]
    stamp = struct.unpack_from('>I', b, 60)[0]
    print('magic %08x version %d flags %d' % (magic, version, flags))

    at = seg[4]
    _, at = varint(b, at)
    count, at = varint(b, at)
    longs = []
    for _ in range(count):
        n, at = varint(b, at)
        longs.append(n)

    at = data
    while True:
        t, at = varint(b, at)
        field, at = varint(b, at)
        if t == -1:
            print('end')
            break
        if field & 0x100000:
            n = field & ~0x100000
            print('record type %d long %d length %d' % (t, n, longs[n]))
            at += longs[n]
        else:
            print('record type %d length %d' % (t, field))
            at += field
    assert at == seg[5], 'segment 6 follows the end marker'
    for i, n in enumerate(longs[1:], 1):
        print('long %d %d' % (i, n))

    at = seg[0]
    count, at = varint(b, at)
    for _ in range(count):
        n, at = varint(b, at)
        name = b[at:at + n].decode('latin-1')
        at += n
        rev, at = varint(b, at)
        print('class %s %d' % (name or '(blank)', rev))
    assert at == len(b), 'the class names end the file'
    print('stamp %d' % stamp)


if __name__ == '__main__':
    main()

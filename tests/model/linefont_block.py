#!/usr/bin/env python3
"""The "linefont" block of a compiled image, read apart from the program.

linefont_block.py IMAGE: finds the block's records in the image (tag 8 with
the NUL-terminated block name, then tag 9 with the data; each record a
little-endian u16 tag and u32 count) and prints one line per stored font:
its name, a colon, and its dashes as %g, separated by blanks."""
import struct
import sys

NAME = b'linefont\x00'


def block_of(image):
    head = struct.pack('<HI', 8, len(NAME)) + NAME
    at = image.find(head)
    if at < 0:
        sys.exit('no linefont block')
    at += len(head)
    tag, size = struct.unpack_from('<HI', image, at)
    if tag != 9:
        sys.exit('the block name is not followed by its data')
    return image[at + 6:at + 6 + size]


def fonts(block):
    k, name_at, dash_at, total = struct.unpack_from('<iiii', block, 0)
    if total != len(block) or dash_at != 16 + 8 * k:
        sys.exit('the block does not fit its size')
    pairs = [struct.unpack_from('<ii', block, 16 + 8 * i) for i in range(k)]
    for length, count in pairs:
        dashes = struct.unpack_from('<%dd' % count, block, dash_at)
        dash_at += 8 * count
        name = block[name_at:name_at + length].decode('latin-1')
        name_at += length
        yield name, dashes
    if block[name_at:] != b'*':
        sys.exit('the names do not end with "*"')


def main():
    with open(sys.argv[1], 'rb') as f:
        image = f.read()
    for name, dashes in fonts(block_of(image)):
        print(name + ':' + ''.join(' %g' % d for d in dashes))


if __name__ == '__main__':
    main()

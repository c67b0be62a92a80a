#!/usr/bin/env python3
"""Finds the named-attribute lists of a document's objects apart from the
program: each list is written as 0, 0, its entry count and its text size,
then each key and value as a counted string. Prints every list found, one a
line as key=value|key=value, the lines sorted."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'model'))
from stream_layout import varint  # noqa: E402  the document's integer form


def text(b, at):
    n, at = varint(b, at)
    if n < 0 or at + n > len(b):
        raise ValueError
    s = b[at:at + n]
    if any(c < 0x20 or c > 0x7E for c in s):
        raise ValueError
    return s.decode('ascii'), at + n


def list_at(b, at):
    """The entries of a list starting at `at`, or None."""
    if b[at] != 0 or b[at + 1] != 0:
        return None
    try:
        count, p = varint(b, at + 2)
        size, p = varint(b, p)
        if count < 1 or count > 64 or size < 1:
            return None
        entries, used = [], 0
        for _ in range(count):
            key, p = text(b, p)
            value, p = text(b, p)
            if not 0 < len(key) < 32:
                return None
            entries.append((key, value))
            used += len(key) + len(value)
        return entries if used == size else None
    except (ValueError, IndexError):
        return None


def main():
    b = open(sys.argv[1], 'rb').read()
    found = []
    for at in range(len(b) - 4):
        entries = list_at(b, at)
        if entries:
            found.append('|'.join('%s=%s' % e for e in entries))
    for line in sorted(found):
        print(line)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""View definitions in document files, straight from the file layout.

    vdef_files.py FOLDER      writes FOLDER/vdefs.kx6 (the revision-15 document
                              of doc_files.py with a view-definitions segment),
                              damaged copies and FOLDER/vdef-corrupt.txt
    vdef_files.py decode FILE prints the definitions of FILE's segment 6, one
                              a line: title, flags, then centre, eye point and up
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_files  # noqa: E402
from doc_files import counted, d, i  # noqa: E402

SEGMENT6_AT = 32  # the header word holding segment 6's offset


def record(title, flags, centre, eye, up):
    return counted(title) + i(flags) + d(*centre) + d(*eye) + d(*up)


def segment6(records, count=None):
    return i(0) + i(len(records) if count is None else count) + b"".join(records)


def with_segment6(segment):
    doc = doc_files.patched()
    data = bytearray(doc) + segment
    data[SEGMENT6_AT:SEGMENT6_AT + 4] = struct.pack(">I", len(doc))
    return bytes(data)


# Read into a document that has none: Plan (its eye point brought to distance
# 1), Side, an untitled one named View 1; a repeated title, a direction of no
# length and an up vector along the direction are dropped.
RECORDS = [
    record("Plan", 0, (0, 0, 0), (0, 0, 2.0), (0, 1.0, 0)),
    record("Side", 1, (1.0, 2.0, 3.0), (2.0, 2.0, 3.0), (0, 0, 1.0)),
    record("plan", 0, (5.0, 5.0, 5.0), (5.0, 5.0, 6.0), (0, 1.0, 0)),
    record("Flat", 0, (1.0, 1.0, 1.0), (1.0, 1.0, 1.0), (0, 1.0, 0)),
    record("Along", 0, (0, 0, 0), (0, 0, 1.0), (0, 0, 5.0)),
    record("", 0, (0, 0, 0), (-1.0, 0, 0), (0, 0, 1.0)),
]

BAD_DATA = -4139
CORRUPT = [
    ("vdefs-count-negative", segment6(RECORDS, count=-1), BAD_DATA),
    ("vdefs-count-huge", segment6(RECORDS, count=1 << 20), BAD_DATA),
    ("vdefs-count-beyond", segment6(RECORDS[:2], count=3), None),
    ("vdefs-title-huge", i(0) + i(1) + i(1 << 24) + b"Plan" + i(0) + d(0, 0, 0, 0, 0, 1, 0, 1, 0), None),
    ("vdefs-zero-direction", segment6([record("Flat", 0, (1.0, 1.0, 1.0), (1.0, 1.0, 1.0), (0, 1.0, 0))]), 0),
]


def read_long(b, at):
    b0 = b[at]
    if b0 < 64:
        return b0, at + 1
    if b0 >= 192:
        return b0 - 256, at + 1
    nibble = b0 >> 4
    negative = nibble >= 8
    k = (nibble ^ 0xF) - 3 if negative else nibble - 3
    v = (b0 & 0xF) - (16 if negative else 0)
    for j in range(k):
        v = (v << 8) | b[at + 1 + j]
    return v, at + 1 + k


def read_double(b, at):
    b0 = b[at]
    inverse = {code: value for value, code in doc_files.CONSTANTS.items()}
    if b0 == 0x80:
        return struct.unpack(">d", bytes(b[at + 1:at + 9]))[0], at + 9
    if b0 in inverse:
        return inverse[b0], at + 1
    s = b0 >> 7
    kind = (b0 >> 4) & 7
    if kind == 1:
        e = (b0 & 0xF) - 7
        bits = (s << 63) | ((e + 1023) << 52) | (b[at + 1] << 44)
        return struct.unpack(">d", struct.pack(">Q", bits))[0], at + 2
    m = kind - 1
    biased = ((b0 & 0xF) << 4) | (b[at + 1] >> 4)
    rest = 0
    for j in range(m):
        rest |= b[at + 2 + j] << (40 - 8 * j)
    bits = (s << 63) | ((biased - 127 + 1023) << 52) | ((b[at + 1] & 0xF) << 48) | rest
    return struct.unpack(">d", struct.pack(">Q", bits))[0], at + 2 + m


def decode(path):
    b = open(path, "rb").read()
    at = struct.unpack(">I", b[SEGMENT6_AT:SEGMENT6_AT + 4])[0]
    zero, at = read_long(b, at)
    assert zero == 0
    count, at = read_long(b, at)
    lines = []
    for _ in range(count):
        n, at = read_long(b, at)
        title = b[at:at + n - 1].decode("cp1252")
        at += n - 1
        flags, at = read_long(b, at)
        values = []
        for _ in range(9):
            v, at = read_double(b, at)
            values.append(v)
        lines.append(" ".join([title, str(flags)] + ["%.9g" % v for v in values]))
    return lines


if __name__ == "__main__":
    if sys.argv[1] == "decode":
        print("\n".join(decode(sys.argv[2])))
        sys.exit(0)
    folder = sys.argv[1]
    open(folder + "/vdefs.kx6", "wb").write(with_segment6(segment6(RECORDS)))
    with open(folder + "/vdef-corrupt.txt", "w") as cases:
        for name, segment, rc in CORRUPT:
            open(folder + "/" + name + ".kx6", "wb").write(with_segment6(segment))
            cases.write("%s %s\n" % (name, "failed" if rc is None else rc))

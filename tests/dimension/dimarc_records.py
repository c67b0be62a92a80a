#!/usr/bin/env python3
"""Angular ("adimen") and arc-length ("arclendi") dimension records written
straight from the file layout, without the program's writer.

    dimarc_records.py FOLDER
    dimarc_records.py document FOLDER

writes FOLDER/adimen0.kx6 to adimen4.kx6 and arclendi0.kx6 to
arclendi5.kx6: each a format-6 stream holding one dimension of the class at
that class revision, without a text object. The second form writes
FOLDER/dimarcs.kx6, a document whose model holds one of each at the newest
revision. The
fields hold the values the reading test expects:

adimen:   text (3, 8, 0), first (10, 0, 0), second (0, 5, 0), first end
          (11, 0, 0), second end (0, 6, 0), centre (0, 0, 0), normal
          (0, 0, -1) up to revision 1, else (0, 0, 1); text axis (0, 1, 0);
          offset 1.5; text parameter 0.25; gap 0.125, overshoot 0.375;
          position 1, orientation 2, zero flags 5, tolerance text 90 %,
          arrow height 0.5, length 0.75, tolerance precision 4; dot size
          0.0625, tolerance texts "up" and "down".
arclendi: text (2, 2, 0), start (2, 0, 0), end (0, 2, 0), centre
          (0, 0, 0), normal (0, 0, 1), axis (1, 0, 0), text parameter
          0.5, offset 0.75, kind 1, third point (1, 1, 0); gap 0.125,
          overshoot 0.375 and the same dimension fields as above.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, d, document, i, long  # noqa: E402

HEADER3 = i(0, 0, 1, 0, 0, 0, 0) + i(0, 0, 0, 0)  # gobject revision 3, no attributes
CLASSES = [("gobject", 3), ("dimen", 4), ("adimen", None), ("arclendi", None)]
TYPE = {"adimen": 2, "arclendi": 3}


def v(*p):
    return d(*p)


def dimen_part(template="<#>"):
    # "Sffbbbbi": template, tolerances, precision, style, arrow kind, text
    # mode, and no text object.
    return counted(template) + d(0.0, 0.0) + i(3, 0, 0, 0) + i(0)


def dim_fields():
    # textPos, textOrient, zeroFlags, tolTextPercent, arrowHeight,
    # arrowLength, tolPrecision
    return i(1, 2, 5, 90) + d(0.5, 0.75) + i(4)


def adimen(rev):
    normal = (0, 0, -1) if rev <= 1 else (0, 0, 1)
    pts = [(3, 8, 0), (10, 0, 0), (0, 5, 0), (11, 0, 0), (0, 6, 0), (0, 0, 0), normal]
    if rev >= 2:
        pts.append((0, 1, 0))
    body = b"".join(v(*p) for p in pts)
    if rev >= 1:
        body += d(1.5)
    if rev >= 2:
        body += d(0.25)
    if rev >= 3:
        body += d(0.125, 0.375) + dim_fields()
    if rev >= 4:
        body += d(0.0625) + counted("up") + counted("down")
    return body


def arclendi(rev):
    if rev < 4:
        return b""
    body = v(2, 2, 0) + v(2, 0, 0) + v(0, 2, 0) + v(0, 0, 0) + v(0, 0, 1) + v(1, 0, 0)
    body += d(0.5, 0.75) + i(1) + v(1, 1, 0)
    if rev >= 5:
        body += d(0.125, 0.375) + dim_fields()
    return body


def stream(cls, rev):
    body = HEADER3 + dimen_part() + (adimen(rev) if cls == "adimen" else arclendi(rev))
    data = i(TYPE[cls], len(body)) + body + i(-1, -1)
    names = i(len(CLASSES))
    for name, r in CLASSES:
        names += long(len(name)) + name.encode() + long(rev if r is None else r)
    head = struct.pack(">IIII", 0x00ABCDE0, 6, 64, 64 + len(data)) + b"\0" * 20
    head += b"\0" * 4 + bytes([2]) + b"\0" * 19 + struct.pack(">I", 0)
    return head + data + names


def documents(folder):
    # The document's classes: "file", "tseg", "gobject" (2), "zzunknwn", then these.
    header2 = i(0, 0, 1, 0, 0, 0)
    records = [i(5, len(b)) + b for b in (header2 + dimen_part() + adimen(4),)]
    records += [i(6, len(b)) + b for b in (header2 + dimen_part() + arclendi(5),)]
    model = counted("Dimensions") + i(0) + i(0, -1) + i(len(records)) + b"".join(records)
    data = document(15, 6, counted("dimensions"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[("dimen", 4), ("adimen", 4), ("arclendi", 5)])
    with open(os.path.join(folder, "dimarcs.kx6"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if sys.argv[1] == "document":
        documents(sys.argv[2])
        sys.exit(0)
    for cls, last in (("adimen", 4), ("arclendi", 5)):
        for rev in range(last + 1):
            with open(os.path.join(sys.argv[1], "%s%d.kx6" % (cls, rev)), "wb") as f:
                f.write(stream(cls, rev))

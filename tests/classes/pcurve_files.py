#!/usr/bin/env python3
"""Documents of poly-curve records written straight from the record's field
table, without the program's writer; damaged ones; and a reader of the
poly-curve records of a document the program wrote.

    pcurve_files.py FOLDER         writes FOLDER/pcurve-v2.kx6 and
                                   FOLDER/pcurve-bad-*.kx6 (the damaged ones
                                   listed in FOLDER/pcurve-bad.txt)
    pcurve_files.py decode FILE    prints each top-level poly-curve record of
                                   FILE, one a line: the member count and
                                   the members' class names, the hole count
                                   and each hole in parentheses (the same
                                   way), then the twelve trailing doubles

A poly-curve record is the gobject header, then "i" the member count and
each member's whole record ("il" type and length, then the body), "i" the
hole count and each hole's whole record, and "12d" the first three rows of
the identity.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, d, document, i  # noqa: E402
from symb_files import Reader, line  # noqa: E402
from volume_files import header, records  # noqa: E402

LINE, PCURVE = 4, 5  # the first classes after the file's own
CLASSES = [("line", 5), ("pcurve", 2)]
IDENTITY_ROWS = [1.0 if r == c else 0.0 for r in range(3) for c in range(4)]


def pcurve(members, holes=(), count=None, hole_count=None, color=3):
    # gobject revision 2: font, weight, colour, flag byte, layer, view.
    body = i(0, 0, color, 0, 0, 0) + i(len(members) if count is None else count) + b"".join(members)
    body += i(len(holes) if hole_count is None else hole_count) + b"".join(holes)
    body += d(*IDENTITY_ROWS)
    return i(PCURVE, len(body)) + body


def square(x, y, size):
    c = [(x, y, 0.0), (x + size, y, 0.0), (x + size, y + size, 0.0), (x, y + size, 0.0)]
    return [line(c[k], c[(k + 1) % 4], k + 1) for k in range(4)]


def pcurve_doc(objects):
    model = counted("Loops") + i(0) + i(0, -1) + i(len(objects)) + b"".join(objects)
    return document(15, 6, counted("loops"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=CLASSES)


# A 10 x 10 square with holes A (at 1, 1) and B (at 5, 5), in that order.
STORED = pcurve(square(0.0, 0.0, 10.0), [pcurve(square(1.0, 1.0, 2.0)), pcurve(square(5.0, 5.0, 2.0))])


def nested(depth):
    inner = pcurve(square(1.0, 1.0, 1.0))
    for _ in range(depth):
        inner = pcurve(square(0.0, 0.0, 10.0), [inner])
    return inner


def damaged():
    return {
        "billion-members": pcurve_doc([pcurve(square(0.0, 0.0, 1.0), count=10 ** 9)]),
        "billion-holes": pcurve_doc([pcurve(square(0.0, 0.0, 1.0), [pcurve(square(0.2, 0.2, 0.5))],
                                            hole_count=10 ** 9)]),
        "negative": pcurve_doc([pcurve(square(0.0, 0.0, 1.0), count=-2)]),
        "nested-100": pcurve_doc([nested(100)]),
        "cut": pcurve_doc([STORED[:-20]]),
    }


# ---- Reading a written document --------------------------------------------------------

def pcurve_at(data, at, end, names, revision):
    """The poly-curve whose body runs from at to end, or None when the bytes
    are not one."""
    r = Reader(data, at)
    try:
        header(r, revision)
        parts = []
        for what in ("members", "holes"):
            count = r.long()
            if count < 0 or count > end - r.at:
                return None
            items = []
            for _ in range(count):
                kind, length = r.long(), r.long()
                if not 0 <= kind < len(names) or length < 0 or r.at + length > end:
                    return None
                if what == "holes":
                    inner = pcurve_at(data, r.at, r.at + length, names, revision)
                    if inner is None:
                        return None
                    items.append("(%s)" % inner)
                else:
                    items.append(names[kind][0])
                r.at += length
            parts.append(" ".join([str(count)] + items))
        rows = [r.double() for _ in range(12)]
    except (IndexError, struct.error):
        return None
    if r.at != end:
        return None
    return "%s %s" % (" ".join(parts), " ".join("%g" % x for x in rows))


def decode(path):
    print("\n".join(records(path, "pcurve", pcurve_at)))


def main(argv):
    if argv[1] == "decode":
        decode(argv[2])
        return
    folder = argv[1]
    with open(os.path.join(folder, "pcurve-v2.kx6"), "wb") as f:
        f.write(pcurve_doc([STORED]))
    bad = damaged()
    for name, data in bad.items():
        with open(os.path.join(folder, "pcurve-bad-%s.kx6" % name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "pcurve-bad.txt"), "w") as f:
        f.write("\n".join(bad) + "\n")


if __name__ == "__main__":
    main(sys.argv)

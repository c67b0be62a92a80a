#!/usr/bin/env python3
"""Documents of picture records written straight from the records' field
tables, without the program's writer: every version of "meta" and "bitmap",
and damaged ones; and a reader of the picture records a document holds.

    picture_files.py FOLDER         writes FOLDER/picture-NAME.kx6 for the
                                    names in FOLDER/picture-good.txt and the
                                    damaged FOLDER/picture-bad-NAME.kx6 listed
                                    in FOLDER/picture-bad.txt
    picture_files.py decode FILE    prints each picture record of FILE, one a
                                    line: the class, its revision, the twelve
                                    corner coordinates, then for "meta" the
                                    byte count, the source rectangle and the
                                    metafile's type, header size and length
                                    in words; for "bitmap" the byte count and
                                    the DIB's header size, width, height and
                                    bits per pixel

"meta": the gobject header, "12dl" the corners and the metafile's byte
count, from revision 2 "4d3d" the plane and up direction, from revision 3
"iiii" the source rectangle, then the metafile's bytes.
"bitmap": the gobject header, "12d" the corners, from revision 2 "4d3d";
revision 3 then "l" and a packed DIB; revisions 1 and 2 "sssss" (width,
height, bytes per row, planes, bits per pixel) and height × bytes per row
raw bytes.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "classes"))
sys.path.insert(0, os.path.join(HERE, "..", "view"))
from doc_files import counted, d, document, i  # noqa: E402
from symb_files import Reader  # noqa: E402
from volume_files import header, records  # noqa: E402

PICTURE = 4  # the first class after the file's own

# An 8 x 6 frame centred on (5, 5) in the plane z = 1, and a plane and up
# direction that the corners would not give, so that a stored one shows.
CORNERS = (1.0, 8.0, 1.0, 9.0, 8.0, 1.0, 9.0, 2.0, 1.0, 1.0, 2.0, 1.0)
STORED_PLANE = (0.0, 0.0, -1.0, 1.0)
STORED_UP = (1.0, 0.0, 0.0)


def wmf():
    """A metafile of 100 x 100 units: window extent, then a rectangle in the
    default pen and brush."""
    records_ = struct.pack("<IHhh", 5, 0x020C, 100, 100)       # SetWindowExt(y, x)
    records_ += struct.pack("<IHhhhh", 7, 0x041B, 60, 90, 10, 10)  # Rectangle(bottom, right, top, left)
    records_ += struct.pack("<IH", 3, 0)                        # end
    words = (18 + len(records_)) // 2
    head = struct.pack("<HHHIHIH", 1, 9, 0x0300, words, 0, 7, 0)
    return head + records_


def dib1():
    """A packed 1-bit DIB of 8 x 2: black and white, rows bottom-up."""
    h = struct.pack("<IiiHHIIiiII", 40, 8, 2, 1, 1, 0, 8, 0, 0, 0, 0)
    return h + bytes([0, 0, 0, 0, 255, 255, 255, 0]) + bytes([0xF0, 0, 0, 0, 0x0F, 0, 0, 0])


def gobject():
    return i(0, 0, 3, 0, 0, 0)


def meta(revision, count=None, data=None, rect=(0, 0, 100, 100)):
    data = wmf() if data is None else data
    body = gobject() + d(*CORNERS) + i(len(data) if count is None else count)
    if revision >= 2:
        body += d(*STORED_PLANE) + d(*STORED_UP)
    if revision >= 3:
        body += i(*rect)
    return body + data


def bitmap(revision, count=None, raw=None):
    body = gobject() + d(*CORNERS)
    if revision >= 2:
        body += d(*STORED_PLANE) + d(*STORED_UP)
    if revision >= 3:
        data = dib1()
        return body + i(len(data) if count is None else count) + data
    width, height, row, planes, bits, data = raw or (8, 2, 2, 1, 1, bytes([0xF0, 0, 0x0F, 0]))
    return body + i(width, height, row, planes, bits) + data


def picture_doc(name, revision, bodies):
    objects = b"".join(i(PICTURE, len(body)) + body for body in bodies)
    model = counted("Pictures") + i(0) + i(0, -1) + i(len(bodies)) + objects
    return document(15, 6, counted("pictures"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[(name, revision)])


# A 2 x 2 picture of 32-bit device pixels, rows of 8 bytes: red, green;
# blue, white.
RAW32 = (2, 2, 8, 1, 32, bytes([0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]))

GOOD = {
    "meta-v1": picture_doc("meta", 1, [meta(1)]),
    "meta-v2": picture_doc("meta", 2, [meta(2)]),
    "meta-v3": picture_doc("meta", 3, [meta(3, rect=(0, 0, 200, 100))]),
    "bitmap-v1": picture_doc("bitmap", 1, [bitmap(1)]),
    "bitmap-v2": picture_doc("bitmap", 2, [bitmap(2, raw=RAW32)]),
    "bitmap-v3": picture_doc("bitmap", 3, [bitmap(3)]),
    # Rows far too short for the width: read, but no bitmap is made of them.
    "bitmap-v1-short-rows": picture_doc("bitmap", 1, [bitmap(1, raw=(30000, 2, 2, 1, 1, bytes(4)))]),
}


def damaged():
    return {
        "meta-count-past-end": picture_doc("meta", 2, [meta(2, count=10 ** 6)]),
        "meta-count-negative": picture_doc("meta", 2, [meta(2, count=-5)]),
        "bitmap-count-past-end": picture_doc("bitmap", 3, [bitmap(3, count=10 ** 6)]),
        "bitmap-rows-past-end": picture_doc("bitmap", 1, [bitmap(1, raw=(8, 30000, 2, 1, 1, b"\0" * 4))]),
        "bitmap-rows-negative": picture_doc("bitmap", 2, [bitmap(2, raw=(8, 2, -2, 1, 1, b""))]),
        "bitmap-height-negative": picture_doc("bitmap", 2, [bitmap(2, raw=(8, -2, 2, 1, 1, b""))]),
    }


# ---- Reading a written document --------------------------------------------------------

def picture_at(kind, revision_of):
    def parse(data, at, end, names, revision):
        r = Reader(data, at)
        own = revision_of(names)
        try:
            header(r, revision)
            corners = [r.double() for _ in range(12)]
            if kind == "meta":
                count = r.long()
            if own >= 2:
                [r.double() for _ in range(7)]
            rect = [r.long() for _ in range(4)] if kind == "meta" and own >= 3 else []
            if kind == "bitmap":
                count = r.long()
            if count < 0 or r.at + count != end:
                return None
            body = data[r.at:end]
        except (IndexError, struct.error):
            return None
        out = [kind, str(own)] + ["%g" % c for c in corners] + [str(count)]
        if kind == "meta":
            mtype, hsize, _, words = struct.unpack_from("<HHHI", body, 0)
            out += [str(v) for v in rect] + [str(mtype), str(hsize), str(words * 2 == count).lower()]
        else:
            size, w, h, planes, bits = struct.unpack_from("<IiiHH", body, 0)
            out += [str(size), str(w), str(h), str(bits)]
        return " ".join(out)
    return parse


def decode(path):
    found = []
    for kind in ("meta", "bitmap"):
        try:
            found += records(path, kind, picture_at(kind, lambda names, k=kind: dict(names)[k]))
        except ValueError:
            pass
    print("\n".join(found))


def main(argv):
    if argv[1] == "decode":
        decode(argv[2])
        return
    folder = argv[1]
    for name, data in GOOD.items():
        with open(os.path.join(folder, "picture-%s.kx6" % name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "picture-good.txt"), "w") as f:
        f.write("\n".join(GOOD) + "\n")
    bad = damaged()
    for name, data in bad.items():
        with open(os.path.join(folder, "picture-bad-%s.kx6" % name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "picture-bad.txt"), "w") as f:
        f.write("\n".join(bad) + "\n")


if __name__ == "__main__":
    main(sys.argv)

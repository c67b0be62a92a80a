#!/usr/bin/env python3
"""Writes documents of a linear dimension record at each class version
straight from the record's field table, without the program's writer.

    ldimen_files.py FOLDER    writes FOLDER/ldimen-v0.kx6 .. ldimen-v7.kx6
                              (the dimension part at class version 4)

Each document holds, in its one model, an aligned dimension (type 4) from
(1, 2) to (5, 2) measured along X, its text point at (3, 3.5), with its
nested text. Versions 6 and 7 carry the fields only they know.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from rdimen_files import BASE, dimen_part, string  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "view"))
sys.path.insert(0, os.path.join(HERE, "..", "text"))
from doc_files import counted, d, document, i  # noqa: E402
from txrecord import Styles  # noqa: E402

# Type indexes: "file", "tseg", "gobject", "zzunknwn", then these.
CLASSES = ["ldimen", "dimen", "textEd", "style"]
LDIM = 4
STYLE = 4 + CLASSES.index("style")

HEAD = "first second text offset"
LATE = ("witoff witlines witext leader headroom baseoff outfactor outvalue firstoff stackoff textpos textori zero "
        "tolpct arrowh arrowl tolprec dot tolup tollow")
# The class's own part, by class version: (fields, codes). V a vertex, f a
# float, s a 16-bit integer, c a raw byte, 3d three doubles, b a byte, S a
# string.
OWN = {
    0: (HEAD + " templ dropped type", "VVVfSSs"),
    1: (HEAD + " param type", "VVVffs"),
    2: (HEAD + " param type moved dir measure", "VVVffsc3dV"),
    3: (HEAD + " param older moved dir type measure", "VVVffsc3dsV"),
    4: (HEAD + " param older moved dir type measure axisx axisy", "VVVffsc3dsVVV"),
    5: (HEAD + " param older moved dir type measure axisx axisy " + LATE, "VVVffsc3dsVVVfbfsffffffbbbbffbfSS"),
    6: (HEAD + " param older moved dir type measure axisx axisy witoff witlines v6byte " + LATE.split(" ", 2)[2]
        + " v6a v6b v6c v6flag v6vec", "VVVffsc3dsVVVfbbfsffffffbbbbffbfSSfffc3d"),
}
OWN[7] = OWN[6]

DIM = dict(BASE, font=2, templ="L#", shown="L4", first=(1.0, 2.0, 0.0), second=(5.0, 2.0, 0.0),
           text=(3.0, 3.5, 0.0), offset=1.5, param=0.5, type=4, older=1, moved=1, dir=(0.0, 1.0, 0.0),
           measure=(1.0, 0.0, 0.0), axisx=(1.0, 0.0, 0.0), axisy=(0.0, 1.0, 0.0), dropped="gone",
           witoff=0.0625, witlines=2, v6byte=7, witext=0.09375, leader=2, headroom=0.125, baseoff=0.15625,
           outfactor=1.5, outvalue=0.5, firstoff=0.75, stackoff=0.375, v6a=1.0, v6b=2.0, v6c=3.0, v6flag=1,
           v6vec=(4.0, 5.0, 6.0), tolup="MAX", tollow=None)


def encode(codes, values):
    out = b""
    values = iter(values)
    k = 0
    while k < len(codes):
        code = codes[k]
        if code == "3":
            k += 1
            out += d(*next(values))
        elif code == "V":
            out += d(*next(values))
        elif code in "f":
            out += d(next(values))
        elif code in "bs":
            out += i(next(values))
        elif code == "c":
            out += bytes([next(values)])
        elif code == "S":
            out += string(next(values))
        k += 1
    return out


def doc(own_version):
    styles = Styles(style_type=STYLE)
    part = dict(DIM, tolup=0.125, tollow=-0.25)
    head = dimen_part(part, 4, styles)
    names, codes = OWN[own_version]
    body = i(DIM["font"], 0, 1, 0, 0, 0) + head + encode(codes, [DIM[n] for n in names.split()])
    rec = i(LDIM, len(body)) + body
    model = counted("Dims") + i(0) + i(0, -1) + i(1) + rec
    revisions = {"ldimen": own_version, "dimen": 4, "textEd": 2, "style": 4}
    return document(15, 6, counted("dims"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[(c, revisions[c]) for c in CLASSES])


def main(folder):
    for v in range(8):
        with open(os.path.join(folder, "ldimen-v%d.kx6" % v), "wb") as f:
            f.write(doc(v))


if __name__ == "__main__":
    main(sys.argv[1])

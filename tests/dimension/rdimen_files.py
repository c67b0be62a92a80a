#!/usr/bin/env python3
"""Writes documents of radius and diameter dimension records straight from
the records' field tables, without the program's writer.

    rdimen_files.py FOLDER    writes FOLDER/rdimen-v0.kx6 .. rdimen-v6.kx6
                              (the dimension part at class version 4) and
                              FOLDER/rdimen-dimen-v2.kx6 .. -v4.kx6 (the
                              dimension part at versions 2 to 4, the class's
                              own part at version 6)

Each document holds, in its one model, a radius dimension (font 2) and a
diameter dimension (font 3), each with its nested text. In version 6 the
tolerance precision and the zero flags are stored twice, with differing
values: the later ones are the record's.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "view"))
sys.path.insert(0, os.path.join(HERE, "..", "text"))
from doc_files import counted, d, document, i, long  # noqa: E402
from txrecord import HEADER2, Styles, text_record  # noqa: E402

# Type indexes: "file", "tseg", "gobject", "zzunknwn", then these.
CLASSES = ["raddimen", "diadimen", "rdimen", "dimen", "textEd", "style"]
RAD, DIA = 4, 5
STYLE = 4 + CLASSES.index("style")


def string(text):
    return i(0) if text is None else long(len(text) + 1) + text.encode()


def vertex(p):
    return d(*p)


# The class's own part after the dimension part, by class version: (fields,
# codes). V a vertex, f a float, b a byte, S a string.
OWN = {
    0: ("centre circle text dropped offx offy templ droppedtext", "VVVVffSS"),
    1: ("centre circle text offx offy", "VVVff"),
    2: ("centre circle text offx offy kind", "VVVffb"),
    3: ("centre circle text offx offy kind normal axis", "VVVffbVV"),
    4: ("centre circle text offx offy kind normal axis tolprec", "VVVffbVVb"),
    5: ("centre circle text offx offy kind normal axis tolprec zero", "VVVffbVVbb"),
    6: ("centre circle text offx offy kind normal axis tolprec zero textpos textori zero2 tolpct arrowh arrowl "
        "tolprec2 dot tolup tollow", "VVVffbVVbbbbbbffbfSS"),
}


def encode(codes, values):
    out = b""
    for code, v in zip(codes, values):
        if code == "V":
            out += vertex(v)
        elif code == "f":
            out += d(v)
        elif code == "b":
            out += i(v)
        elif code == "S":
            out += string(v)
    return out


def nested_text(styles, chars):
    """The text's own fields, without the type header of a whole record."""
    rec = text_record(styles, [(chars, [(10.0, 0)], [])], header=HEADER2, text_type=0)
    for cut in range(2, 8):
        if i(0, len(rec) - cut) == rec[:cut]:
            return rec[cut:]
    raise SystemExit("no text record head")


def dimen_part(r, version, styles):
    if version < 2:
        return b""
    out = string(r["templ"]) + d(r["tolup"], r["tollow"]) + i(r["prec"], r["tolstyle"], r["arrow"], r["mode"], 1)
    return out + nested_text(styles, r["shown"].encode())


# "tolup"/"tollow" of the own part are the override texts; the dimension
# part's tolerances are the floats "tolup_f"/"tollow_f" below.
BASE = dict(prec=2, tolstyle=1, arrow=3, mode=0, dropped=(9.0, 9.0, 9.0), droppedtext="gone", textpos=1,
            textori=2, zero=5, zero2=9, tolpct=70, arrowh=0.125, arrowl=0.25, tolprec=1, tolprec2=4, dot=0.0625)
RADIUS = dict(BASE, font=2, type=RAD, templ="R#", shown="R1", centre=(1.0, 2.0, 0.0), circle=(2.0, 2.0, 0.0),
              text=(4.0, 2.5, 0.0), offx=2.0, offy=0.5, kind=0, normal=(0.0, 0.0, 1.0), axis=(1.0, 0.0, 0.0),
              tolup="MAX", tollow=None)
DIAMETER = dict(BASE, font=3, type=DIA, templ="D#", shown="D4", centre=(0.0, 0.0, 0.0), circle=(0.0, 2.0, 0.0),
                text=(1.0, 3.0, 0.0), offx=1.0, offy=1.0, kind=3, normal=(0.0, 0.0, -1.0), axis=(1.0, 0.0, 0.0),
                tolup=None, tollow="MIN")


def doc(dimen_version, own_version):
    styles = Styles(style_type=STYLE)
    recs = []
    for r in (RADIUS, DIAMETER):
        part = dict(r, tolup=0.125, tollow=-0.25)
        head = dimen_part(part, dimen_version, styles)
        names, codes = OWN[own_version]
        body = i(r["font"], 0, 1, 0, 0, 0) + head + encode(codes, [r[n] for n in names.split()])
        recs.append(i(r["type"], len(body)) + body)
    model = counted("Dims") + i(0) + i(0, -1) + i(len(recs)) + b"".join(recs)
    revisions = {"raddimen": own_version, "diadimen": own_version, "rdimen": own_version, "dimen": dimen_version,
                 "textEd": 2, "style": 4}
    return document(15, 6, counted("dims"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[(c, revisions[c]) for c in CLASSES])


def main(folder):
    for v in range(7):
        with open(os.path.join(folder, "rdimen-v%d.kx6" % v), "wb") as f:
            f.write(doc(4, v))
    for v in (2, 3, 4):
        with open(os.path.join(folder, "rdimen-dimen-v%d.kx6" % v), "wb") as f:
            f.write(doc(v, 6))


if __name__ == "__main__":
    main(sys.argv[1])

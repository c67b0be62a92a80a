#!/usr/bin/env python3
"""Writes two small document files straight from the file layout, without
the program's writer: a revision-9 document (format version 4, names in
64-byte fields, no work planes) and a revision-15 one (format version 6).

    doc_files.py FOLDER    writes FOLDER/rev9.kx6 and FOLDER/rev15.kx6
"""
import struct
import sys

CONSTANTS = {0.0: 0, 1.0: 1, 2.0: 2, 0.25: 5, 0.5: 6, 0.75: 7, -1.0: 9, -2.0: 10, -0.25: 13, -0.5: 14, -0.75: 15}


def long(v):
    """The variable-length integer."""
    if -64 <= v <= 63:
        return bytes([v & 0xFF])
    taken = []
    while True:
        taken.append(v & 0xFF)
        v >>= 8
        if -16 <= v <= 15 or len(taken) == 4:
            break
    k = len(taken)
    return bytes([(v ^ (0x30 + 0x10 * k)) & 0xFF]) + bytes(reversed(taken))


def double(x):
    """The compact double."""
    if x in CONSTANTS and not (x == 0.0 and str(x).startswith("-")):
        return bytes([CONSTANTS[x]])
    bits = struct.unpack(">Q", struct.pack(">d", x))[0]
    hi, lo = bits >> 32, bits & 0xFFFFFFFF
    s = bits >> 63
    e = ((bits >> 52) & 0x7FF) - 1023
    frac = bits & ((1 << 52) - 1)
    if e <= -127 or e >= 127:
        return b"\x80" + struct.pack(">d", x)
    if lo == 0 and hi & 0xFFF == 0 and -7 <= e <= 8:
        return bytes([(e + 7) | 0x10 | (s << 7), (frac >> 44) & 0xFF])
    b = e + 127
    rest = frac & ((1 << 48) - 1)  # bits 47..0
    m = 6
    while m > 1 and rest & ((1 << (8 * (6 - m + 1))) - 1) == 0:
        m -= 1
    out = [(s << 7) | ((m + 1) << 4) | (b >> 4), ((b & 0xF) << 4) | (frac >> 48)]
    for i in range(m):
        out.append((rest >> (40 - 8 * i)) & 0xFF)
    return bytes(out)


def d(*values):
    return b"".join(double(v) for v in values)


def i(*values):
    return b"".join(long(v) for v in values)


def field64(text):
    return text.encode() + b"\0" * (64 - len(text))


def counted(text):
    return long(len(text) + 1) + text.encode()


def identity():
    return d(*[1.0 if r == c else 0.0 for r in range(4) for c in range(4)])


def record(type_index, body):
    return i(type_index, len(body)) + body


def segment(p0, p1, view):
    # gobject revision 2: font, weight, colour, flags, layer, view; then the points.
    return i(0, 0, 3, 0, 1, view) + d(*p0, *p1)


def document(revision, version, name_item, models, sheets, extra_head=b"", flags=None, more_classes=()):
    classes = [("file", revision), ("tseg", 0), ("gobject", 2), ("zzunknwn", 0)] + list(more_classes)
    data = name_item
    if revision >= 4:
        data += i(10, 20, 610, 420)
    data += extra_head
    if revision >= 13:
        data += i(flags)
    data += i(len(models)) + b"".join(models)
    data += i(len(sheets)) + b"".join(sheets)
    data += i(-1, -1)
    names = i(len(classes))
    for cname, rev in classes:
        names += long(len(cname)) + cname.encode()
        if version > 0:
            names += long(rev)
    seg1 = 64 + len(data)
    head = struct.pack(">IIII", 0x00ABCDE0, version, 64, seg1) + b"\0" * 20
    head += b"\0" * 4 + bytes([2 if version == 6 else 0]) + b"\0" * 19 + struct.pack(">I", 0)
    assert len(head) == 64
    return head + data + names


def view_record(name_item, box, model, number, revision, settings=(0, 0)):
    out = name_item + d(*box) + i(model)
    if revision >= 2:
        out += i(number)
    if revision >= 12:
        out += i(settings[0], settings[1]) + d(0, 0, 1) + i(0) + d(0, 1, 0) + d(2.0, 0.5)
    out += d(0.5, 0, 0, 1, 1, 0, 0.25, 0, 0, 0, 0, 0) + b"".join(identity() for _ in range(4))
    return out


def sheet_tail(revision):
    out = d(0, 0, 0) + i(0, 0) + d(72.0) + identity() + identity()
    if revision >= 3:
        out += d(8.5, 11, 0.5, 0.5, 1)
    if revision >= 11:
        out += bytes([1, 2, 3])
    return out


def rev9():
    objects = record(1, segment((0, 0, 0), (3.0, 4.0, 0), 0)) + record(3, b"\x01\x02\x03") + \
        record(1, segment((1, 1, 0), (2, 2, 0), 2))
    model = field64("Mechanism") + i(0) + i(3) + objects
    unused = i(1) + field64("gone") + i(5) + d(0, 0, 1, 1) + d(0, 0, 0) + d(0, 0, 1)
    views = view_record(field64("Draft"), (0, 0, 0, 0), 0, 1, 9) + \
        view_record(field64("Detail"), (1, 2, 3, 4), 0, 2, 9)
    sheet = field64("Layout") + bytes([0]) + i(30, 40, 530, 440) + i(2) + views + sheet_tail(9)
    printer = i(0)
    return document(9, 4, field64("old name"), [model], [sheet], extra_head=printer + unused)


def rev15(models_count=None, sheets_count=1, views_count=2, printer_blocks=2, printer_size=3, unused_count=0,
          object_count=2, view_model=1, planes_count=0):
    objects = record(1, segment((0, 0, 0), (0.1, 100.0, 0), 3)) + record(1, segment((5, 5, 0), (6, 6, 0), 0))
    model1 = counted("Body") + i(0) + i(planes_count, -1) + i(object_count) + objects
    model2 = counted("Empty") + i(0) + i(0, -1) + i(0)
    views = view_record(counted("Front"), (1, 1, 2, 2), view_model, 3, 15, settings=(1, 7)) + \
        view_record(counted("Plan"), (0, 0, 0, 0), 0, 4, 15)
    sheet = counted("Sheet A") + bytes([1]) + i(50, 60, 650, 560) + i(views_count) + views + sheet_tail(15)
    printer = i(printer_blocks) + i(printer_size) + bytes([7, 8, 9]) + i(0)
    doc = document(15, 6, counted("new name"), [model1, model2], [sheet] * max(sheets_count, 0),
                   extra_head=printer + i(unused_count), flags=0x4 | 0x40)
    return doc, models_count, sheets_count


def patched(models_count=None, sheets_count=1, **kw):
    """rev15 with its model or sheet count replaced by another value."""
    doc, _, _ = rev15(sheets_count=1, **kw)
    if models_count is None and sheets_count == 1:
        return doc
    data = bytearray(doc)
    if models_count is not None:
        # The model count follows the flags item: find it by the first model's name.
        at = doc.index(counted("Body"))
        assert data[at - 1] == 2
        data[at - 1:at] = i(models_count)
    if sheets_count != 1:
        at = doc.index(counted("Sheet A"))
        assert data[at - 1] == 1
        data[at - 1:at] = i(sheets_count)
    # The class-name table moved with the data.
    seg1 = struct.unpack(">I", doc[12:16])[0] + len(data) - len(doc)
    data[12:16] = struct.pack(">I", seg1)
    return bytes(data)


def early_end():
    """A model announcing three objects whose data ends after two."""
    objects = record(1, segment((0, 0, 0), (1, 1, 0), 0)) + record(1, segment((2, 2, 0), (3, 3, 0), 0))
    model = counted("Cut") + i(0) + i(0, -1) + i(3) + objects
    doc = document(15, 6, counted("short"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0)
    data = bytearray(doc)
    marker = doc.rindex(b"\x00\xff\xff")
    del data[marker]  # no sheet count: the end marker follows the objects
    data[12:16] = struct.pack(">I", struct.unpack(">I", doc[12:16])[0] - 1)
    return bytes(data)


BAD_DATA = -4139
CORRUPT = [
    ("models-negative", dict(models_count=-1), BAD_DATA),
    ("models-huge", dict(models_count=1 << 30), BAD_DATA),
    ("models-none", dict(models_count=0), BAD_DATA),
    ("sheets-negative", dict(sheets_count=-5), BAD_DATA),
    ("sheets-huge", dict(sheets_count=100000), BAD_DATA),
    ("views-negative", dict(views_count=-1), BAD_DATA),
    ("views-huge", dict(views_count=1 << 20), BAD_DATA),
    ("printer-blocks-negative", dict(printer_blocks=-2), BAD_DATA),
    ("printer-blocks-huge", dict(printer_blocks=1 << 24), BAD_DATA),
    ("printer-size-negative", dict(printer_size=-3), BAD_DATA),
    ("printer-size-huge", dict(printer_size=1 << 28), BAD_DATA),
    ("unused-huge", dict(unused_count=1 << 16), BAD_DATA),
    ("objects-negative", dict(object_count=-1), BAD_DATA),
    ("objects-huge", dict(object_count=1 << 26), BAD_DATA),
    ("planes-huge", dict(planes_count=1 << 20), BAD_DATA),
    ("view-model-negative", dict(view_model=-1), 0),
    ("view-model-beyond", dict(view_model=7), 0),
]

if __name__ == "__main__":
    folder = sys.argv[1]
    open(folder + "/rev9.kx6", "wb").write(rev9())
    open(folder + "/rev15.kx6", "wb").write(patched())
    open(folder + "/early-end.kx6", "wb").write(early_end())
    with open(folder + "/corrupt.txt", "w") as cases:
        for name, kw, rc in CORRUPT:
            open(folder + "/" + name + ".kx6", "wb").write(patched(**kw))
            cases.write("%s %d\n" % (name, rc))

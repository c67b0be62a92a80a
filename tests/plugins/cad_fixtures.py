#!/usr/bin/python3
"""Writes Claris CAD drawings for the reader's tests into the folder given.

Built from the format's tables alone: big-endian fields, 16.16 fixed values
in points, a 256-byte file header, a 244-byte document header, five tables,
sections S1 to S8, each layer's object list, S9. Every file is named after
its case; the C++ tests know what each holds.
"""
import struct
import sys
from pathlib import Path


def fx(points):
    """A 16.16 fixed value."""
    return int(round(points * 65536))


def box(top, left, bottom, right):
    return struct.pack(">iiii", fx(top), fx(left), fx(bottom), fx(right))


def point(v, h):
    return struct.pack(">ii", fx(v), fx(h))


class Drawing:
    def __init__(self):
        self.magic = b"CAD2"
        self.prefix = False
        self.words = [0] * 16
        self.pens = []  # widths in points
        self.styles = []  # nine words each
        self.layers = []  # (name, [header bytes], count override, list-length override)
        self.records = []  # S6 data records
        self.texts = []  # S7 character runs
        self.names = b""
        self.length_override = {}  # section number (1..9) -> stated length
        self.s6_base_extra = 0
        self.cut = None

    # S6: base B6, then one 32-bit offset a record, then the records. An
    # object's data word is the position of its offset entry.
    def record(self, data):
        self.records.append(data)
        return 4 + 4 * (len(self.records) - 1)

    # S7: base B7, one offset a text, then the runs, each behind 8 bytes.
    def text(self, chars):
        self.texts.append(chars)
        return 4 + 4 * (len(self.texts) - 1)

    def name(self, text):
        at = len(self.names)
        self.names += bytes([len(text)]) + text
        return at

    def layer(self, name, headers, count=None, list_length=None, name_offset=None):
        off = self.name(name) if name_offset is None else name_offset
        self.layers.append((off, headers, count, list_length))

    def s6(self):
        base = 4 + 4 * len(self.records)
        table, area = b"", b""
        for r in self.records:
            table += struct.pack(">I", len(area))
            area += r
        return struct.pack(">I", base) + table + area

    def s7(self):
        base = 4 + 4 * len(self.texts)
        table, area = b"", b""
        for t in self.texts:
            table += struct.pack(">I", len(area))
            area += b"\0" * 8 + t
        return struct.pack(">I", base) + table + area

    def build(self):
        words = list(self.words)
        words[1] = len(self.layers) if words[1] == 0 else words[1]
        words[3] = len(self.pens)
        words[4] = len(self.styles)
        s1 = b""
        lists = []
        for off, headers, count, list_length in self.layers:
            body = b"".join(headers)
            n = len(headers) if count is None else count
            stated = len(body) if list_length is None else list_length
            s1 += struct.pack(">III", 0, off, n) + b"\0" * 108 + struct.pack(">II", stated, 0)
            lists.append(body)
        sections = [s1, self.names, b"S3", b"", b"s5s5", self.s6(), self.s7(), b"", b"S9"]
        lengths = [self.length_override.get(i + 1, len(s)) for i, s in enumerate(sections)]

        fh = self.magic + struct.pack(">HH", 1, 2) + b"\0" * 120
        fh += struct.pack(">HHIIHIBB", 3, 4, 5, 6, 7, 8, 9, 10) + b"\0" * 108
        assert len(fh) == 256
        dh = struct.pack(">16H", *[w & 0xFFFF for w in words])
        dh += b"\0" * (200 - 32) + struct.pack(">9I", *lengths) + b"\0" * 8
        assert len(dh) == 244
        tables = b""
        tables += b""  # W2 records of 24 bytes: none
        for width in self.pens:
            tables += struct.pack(">IiHH", 0, fx(width), 0, 0)
        for style in self.styles:
            tables += struct.pack(">9H", *style)
        out = (b"\0" * 128 if self.prefix else b"") + fh + dh + tables
        out += b"".join(sections[:8]) + b"".join(lists) + sections[8]
        return out if self.cut is None else out[: self.cut]


def header(top, left, bottom, right, flags, pen=0, colour=0, fill=0, data=0):
    return box(top, left, bottom, right) + struct.pack(">HBBHHII", flags, 0, pen, colour, fill, data & 0xFFFFFFFF, 0)


def shape(a0=0, a1=0, a2=0, a3=0, b=(0, 0, 0, 0), a8=0, a9=0):
    return struct.pack(">iiii", a0, a1, a2, a3) + box(*b) + struct.pack(">ii", fx(a8), fx(a9))


DATA = 0x4000
ROTATED = 0x8000
SKIP = 0x0200
LOCKED = 0x2000


def every_kind():
    """One drawing with every kind and flag combination the tests compare."""
    d = Drawing()
    d.pens = [2.0, 4.0]  # half-widths 1 and 2 points
    d.styles = [[0, 1, 2, 30, 40, 12, 6, 7, 8], [0, 0, 0, 31, 41, 18, 0, 0, 0]]
    d.words[14] = 2
    d.words[15] = 0  # below 1: becomes W14
    objs = []
    # 0 text, plain: text offset, t0..t4 (t1 = -1 justification, t2 = 5 chars, t3 = 1 style slot)
    t = d.text(b"Hello")
    # the style slot: the second half of the four bytes at 24 + 2 x t3 = 26
    rec = struct.pack(">IIIhhhhh", 0, 0, t, 0, -1, 5, 1, 0) + b"\0" * 4 + struct.pack(">HH", 0, 1)
    objs.append(header(10, 20, 30, 120, DATA | 1, colour=0x4000 | 7, data=d.record(rec)))
    # 1 text, rotated by +pi/2 clockwise: shape part (a2 text offset, a3 angle), text part at 40
    t = d.text(b"Up")
    rec = shape(a2=t, a3=fx(1.5707963267948966)) + struct.pack(">hhhhh", 1, 2, 2, 0, 0) + b"\0\0" + struct.pack(">HH", 9, 0)
    objs.append(header(0, 0, 72, 72, DATA | ROTATED | 1, data=d.record(rec)))
    # 2 text without a data record
    objs.append(header(0, 0, 10, 10, 1))
    # 3 line, flags 0x20|0x40, pen 1 (g = 1), dashed (-3), locked; no record: arrow word 0
    objs.append(header(72, 144, 144, 288, 2 | 0x20 | 0x40 | LOCKED, pen=1, fill=5, data=(0xFD << 24)))
    # 4 line with a record: box relative to the header's corner, both arrows, kind 3, arrowhead triangle 3-4-5
    rec = struct.pack(">iiIi", 0, 0, 0x00030003, 0) + box(1, 2, 11, 22) + struct.pack(">iiii", 0, 0, 0, 0)
    rec = rec[:32] + point(0, 0) + point(3, 0) + point(0, 4)
    objs.append(header(100, 200, 300, 400, DATA | 2, data=d.record(rec)))
    # 5 rectangle, plain, pen 2 (g = 2), given bottom-up so that it must be normalised
    objs.append(header(50, 60, 10, 20, 3, pen=2))
    # 6 rectangle, rotated: a8 = 3, a9 = 4
    objs.append(header(0, 0, 20, 30, DATA | ROTATED | 3, data=d.record(shape(a8=3, a9=4))))
    # 7 rounded rectangle, round ends (radius half the smaller side)
    objs.append(header(0, 0, 40, 100, 4 | 0x20))
    # 8 rounded rectangle, radius from the data word: 1 (raw) x 8 ... 0x2000 raw = 1/8 point, x 8 = 1 point
    objs.append(header(0, 0, 40, 100, 4, data=0x2000))
    # 9 rounded rectangle, rotated
    objs.append(header(0, 0, 20, 30, DATA | ROTATED | 4, data=d.record(shape(a8=3, a9=4))))
    # 10 oval, pen 1, odd box: centre by arithmetic shift
    objs.append(header(0, 0, 11, 21, 5, pen=1))
    # 11 arc: start 0, extent 90, points relative, box (-10, -10, 10, 10), pen 1
    rec = struct.pack(">iiiii", 0, 0, 0, fx(0), fx(90)) + point(-10, 0) + point(0, 10) + box(-10, -10, 10, 10)
    objs.append(header(100, 100, 120, 120, DATA | 6, pen=1, data=d.record(rec)))
    # 12 arc, rotated: transform part (a3 = 0.5 rad), arc part at 28, outline at 80
    arc = struct.pack(">iiiii", 0, 0, 0, fx(30), fx(200)) + point(1, 2) + point(3, 4) + box(0, 0, 20, 40)
    outline = b"".join(point(v, h) for v, h in [(0, 0), (0, 0), (0, 0), (10, 20), (0, 0), (0, 0), (0, 0), (30, 60)])
    rec = struct.pack(">iiii", 0, 0, 0, fx(0.5)) + b"\0" * 12 + arc + outline
    assert len(rec) == 144
    objs.append(header(100, 200, 150, 300, DATA | ROTATED | 6, data=d.record(rec)))
    # 13 freehand, two points: a line
    rec = struct.pack(">ii", 0, 12 + 16) + b"\0" * 4 + point(1, 2) + point(3, 4)
    objs.append(header(10, 20, 30, 40, DATA | 7, data=d.record(rec)))
    # 14 polygon, three points, closed
    rec = struct.pack(">ii", 0, 12 + 24) + b"\0" * 4 + point(0, 0) + point(0, 10) + point(10, 0)
    objs.append(header(5, 6, 30, 40, DATA | 8 | 0x20, colour=3, data=d.record(rec)))
    # 15 freehand, three points, rotated (points at 40): a polyline
    rec = struct.pack(">ii", 0, 40 + 24) + b"\0" * 32 + point(1, 1) + point(2, 2) + point(3, 3)
    objs.append(header(0, 0, 10, 10, DATA | ROTATED | 7, data=d.record(rec)))
    # 16 polygon, one point
    rec = struct.pack(">ii", 0, 12 + 8) + b"\0" * 4 + point(7, 8)
    objs.append(header(0, 0, 10, 10, DATA | 8, data=d.record(rec)))
    # 17 point marker, odd box: halving toward zero
    objs.append(header(-3, -5, 0, 0, 14))
    # 18 group end on an empty stack: nothing
    objs.append(header(0, 0, 0, 0, 27))
    # 19 group begin, 20 a member point, 21 skipped group begin, 22 point joins the group,
    # 23 skipped group end, 24 group end
    objs.append(header(0, 0, 0, 0, 26, colour=0x4000 | 2))
    objs.append(header(0, 0, 2, 2, 14))
    objs.append(header(0, 0, 0, 0, 26 | SKIP))
    objs.append(header(0, 0, 4, 4, 14))
    objs.append(header(0, 0, 0, 0, 27 | SKIP))
    objs.append(header(0, 0, 0, 0, 27))
    # 25 skipped line, 26 kind 0, 27 unknown kind 9
    objs.append(header(0, 0, 5, 5, 2 | SKIP))
    objs.append(header(0, 0, 5, 5, 0))
    objs.append(header(0, 0, 5, 5, 9))
    d.layer(b"Main", objs)
    # a second layer: a group begin left open; the stack carries over into the third
    d.layer(b"L" * 200, [header(0, 0, 0, 0, 26)])
    # a marker whose box is -3 raw units wide and high: halving toward zero gives -1, not -2
    d.layer(b"", [header(0, 0, 8, 8, 14), header(0, 0, -3 / 65536, -3 / 65536, 14)])
    d.layer(b"Empty", [])
    return d


def small():
    """A one-layer drawing with a line, for the magic and header cases."""
    d = Drawing()
    d.words[14] = 1
    d.words[15] = 1
    d.layer(b"Only", [header(0, 0, 72, 144, 2)])
    return d


def convert():
    """Two layers for the conversion: Alpha (listed first, layer index 1)
    holds a line, a rectangle, a polygon and a polyline; Beta (index 0) a
    circle-like oval, an ellipse, an arc, a text, a point and a group."""
    d = Drawing()
    d.pens = [1.0, 2.0]  # half-widths 0.5 and 1 point: 0.0197 and 0.0394 inch
    d.styles = [[0, 0, 0, 0, 0, 18, 0, 0, 0]]
    d.words[14] = 1
    d.words[15] = 1
    alpha = []
    # a line from (1, 1) to (2, 3) inches, an arrow of kind 3 at its second point, locked, colour 6
    rec = struct.pack(">iiIi", 0, 0, 0x00030002, 0) + box(0, 0, 144, 72) + b"\0" * 16
    rec = rec[:32] + point(0, 0) + point(9, 0) + point(0, 9)
    alpha.append(header(-72, 72, -216, 144, DATA | 2 | 0x40 | LOCKED, pen=1, colour=0x4000 | 6,
                        data=d.record(rec)))
    # a rectangle 2 x 1 inch, pen 2
    alpha.append(header(0, 0, 72, 144, 3, pen=2))
    # a closed polygon of three points, colour 3
    rec = struct.pack(">ii", 0, 12 + 24) + b"\0" * 4 + point(0, 0) + point(0, 72) + point(72, 0)
    alpha.append(header(0, 0, 72, 72, DATA | 8 | 0x20, colour=0x4000 | 3, data=d.record(rec)))
    # a polyline of three points (rotated freehand), colour 3
    rec = struct.pack(">ii", 0, 40 + 24) + b"\0" * 32 + point(0, 0) + point(72, 72) + point(144, 0)
    alpha.append(header(0, 0, 72, 144, DATA | ROTATED | 7, colour=0x4000 | 3, data=d.record(rec)))
    beta = []
    # an oval of radii 1 and 1.00005 inch
    beta.append(header(0, 0, 144.0072, 144, 5))
    # an ellipse of radii 1 and 0.5 inch
    beta.append(header(0, 0, 72, 144, 5))
    # a quarter arc of radius 10 points
    rec = struct.pack(">iiiii", 0, 0, 0, fx(0), fx(90)) + point(-10, 0) + point(0, 10) + box(-10, -10, 10, 10)
    beta.append(header(100, 100, 120, 120, DATA | 6, data=d.record(rec)))
    # a text "AB<CR>CD<TAB>E" of 18 points, centred (t1 = 1)
    t = d.text(b"AB\rCD\tE")
    rec = struct.pack(">IIIhhhhh", 0, 0, t, 0, 1, 7, 0, 0) + b"\0" * 4 + struct.pack(">HH", 0, 0)
    beta.append(header(0, 72, 36, 288, DATA | 1, data=d.record(rec)))
    # a point marker at (0.5, -0.25) inch
    beta.append(header(9, 27, 27, 45, 14))
    # a group of one point
    beta.append(header(0, 0, 0, 0, 26))
    beta.append(header(0, 0, 2, 2, 14))
    beta.append(header(0, 0, 0, 0, 27))
    gamma = []
    # an elliptical arc from 30 to 200 degrees, radii 20 and 10 points, rotated by 0.5 radian
    arc = struct.pack(">iiiii", 0, 0, 0, fx(30), fx(200)) + point(1, 2) + point(3, 4) + box(0, 0, 20, 40)
    outline = b"".join(point(v, h) for v, h in [(0, 0), (0, 0), (0, 0), (10, 20), (0, 0), (0, 0), (0, 0), (30, 60)])
    rec = struct.pack(">iiii", 0, 0, 0, fx(0.5)) + b"\0" * 12 + arc + outline
    gamma.append(header(100, 200, 150, 300, DATA | ROTATED | 6, data=d.record(rec)))
    # a rounded rectangle 100 x 40 points with corners of radius 1 point
    gamma.append(header(0, 0, 40, 100, 4, data=0x2000))
    d.layer(b"Alpha", alpha)
    d.layer(b"Beta", beta)
    d.layer(b"Gamma", gamma)
    return d


def corrupt_cases():
    cases = {}
    d = small()
    d.length_override[3] = 0xFFFFFFFF
    cases["section-ffffffff"] = d
    d = small()
    d.length_override[9] = 0xFFFFFFFF
    cases["s9-ffffffff"] = d
    d = small()
    d.layers[0] = (d.layers[0][0], d.layers[0][1], None, 1 << 20)
    cases["list-past-file"] = d
    d = small()
    d.words[1] = 32767
    cases["w1-32767-short-s1"] = d
    # data word and text offset outside S6 and S7; a base pointing past S6
    d = small()
    d.record(b"\0" * 40)
    rec = struct.pack(">III", 0, 0, 0x7FFFFFF0) + struct.pack(">hhhhh", 0, 0, 4, 0, 0) + b"\0" * 16
    d.layer(b"Bad", [header(0, 0, 9, 9, DATA | 2, data=0x10000), header(0, 0, 9, 9, DATA | 5, data=0xFFFFFFFC),
                     header(0, 0, 9, 9, DATA | 1, data=d.record(rec)), header(0, 0, 9, 9, DATA | 6, data=2),
                     header(0, 0, 9, 9, 1)])
    cases["offsets-outside"] = d
    # records of 8 bytes for every kind that has one
    d = small()
    r = d.record(struct.pack(">ii", 0, 8))
    d.layer(b"Short", [header(0, 0, 9, 9, DATA | k | (ROTATED if rot else 0), data=r)
                       for k in (1, 2, 3, 4, 5, 6, 7, 8) for rot in (False, True)])
    cases["records-8-bytes"] = d
    # a point list whose size is below its point offset
    d = small()
    r = d.record(struct.pack(">ii", 0, 4) + b"\0" * 36)
    d.layer(b"Tiny", [header(0, 0, 9, 9, DATA | 8, data=r), header(0, 0, 9, 9, DATA | ROTATED | 7, data=r)])
    cases["points-below-offset"] = d
    # a name offset at S2's last byte (its length byte says 5)
    d = small()
    d.names += b"\x05"
    d.layer(b"", [], name_offset=len(d.names) - 1)
    cases["name-at-last-byte"] = d
    # an object count past the list's end, and one header cut short
    d = small()
    d.layer(b"Cut", [header(0, 0, 9, 9, 14), header(0, 0, 9, 9, 14)[:20]], count=1000)
    cases["count-past-list"] = d
    # many headers taking one big point list again and again
    d = small()
    r = d.record(struct.pack(">ii", 0, 12 + 8 * 400) + b"\0" * 4 + point(1, 1) * 400)
    d.layer(b"Again", [header(0, 0, 9, 9, DATA | 7, data=r)] * 200)
    cases["point-list-reused"] = d
    return cases


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    files = {}
    files["every-kind"] = every_kind()
    files["convert"] = convert()
    d = small()
    d.layers = [(d.name(b"Nothing"), [], None, None)]
    files["no-objects"] = d
    d = small()
    files["small"] = d
    d = small()
    d.prefix = True
    files["small-prefixed"] = d
    d = small()
    d.magic = b"MDCA"
    files["small-mdca"] = d
    d = small()
    d.words[15] = 9  # above W1: becomes W14
    d.words[14] = 1
    files["w15-above"] = d
    files.update(corrupt_cases())
    for name, drawing in files.items():
        (out / (name + ".cad")).write_bytes(drawing.build())
    # neither magic: "ABCD" at 0, "WXYZ" at 128
    bad = bytearray(small().build())
    bad[0:4] = b"ABCD"
    bad[128:132] = b"WXYZ"
    (out / "bad-magic.cad").write_bytes(bytes(bad))
    (out / "empty.cad").write_bytes(b"")
    # the magic, then the headers cut short
    (out / "cut300.cad").write_bytes(small().build()[:300])


if __name__ == "__main__":
    main()

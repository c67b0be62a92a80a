#!/usr/bin/env python3
"""Documents with a symbol section, written straight from the file layout
without the program's writer, damaged ones, and a reader of the section of
a document the program wrote.

    symb_files.py FOLDER         writes FOLDER/symb-*.kx6 and FOLDER/symb-bad-*.kx6
                                 (the damaged ones listed in FOLDER/symb-bad.txt)
    symb_files.py decode FILE    prints the section of FILE: its count, then
                                 each master's name, id, base point and
                                 placing flag, one a line, in file order

The section (segment 3) is a count, then per master its name, its contents
(a count and object records), its id, its base point and the flag of
placing without offset, the last master of the table first. A reference to
a symbol inside a record is its name, its parameter count, its index in
that table, then the parameters' names and values.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, d, document, i  # noqa: E402

LINE, INST, SYMB, CLUMP = 4, 5, 6, 7
CLASSES = [("line", 5), ("instanc2", 2), ("symbmast", 2), ("clump", 3)]


def header(font=0, color=1, layer=0):
    # gobject revision 2: font, weight, colour, flag byte, layer, view.
    return i(font, 0, color, 0, layer, 0)


def rec(cls, body):
    return i(cls, len(body)) + body


def line(p0, p1, color=1):
    # line revision 5 of font 0: the ends, no arrowheads, not a mid-point line.
    return rec(LINE, header(0, color) + d(*p0, *p1) + i(0, 0) + i(0))


def reference(name, index, params=(), version=2):
    out = counted(name) + i(len(params))
    if version >= 1:
        out += i(index)
    for pname, value in params:
        out += counted(pname) + d(value)
    return out


def identity(at=(0.0, 0.0, 0.0)):
    rows = []
    for r in range(4):
        rows += [1.0 if r == c else 0.0 for c in range(3)] + [at[r] if r < 3 else 1.0]
    return d(*rows)


def instance(name, index, at=(0.0, 0.0, 0.0), params=(), version=2, param_count=None):
    ref = reference(name, index, params, version)
    if param_count is not None:
        ref = counted(name) + i(param_count, index)
    return rec(INST, header(0, 254) + ref + identity(at) + i(0, 0))


def clump(members, count=None, color=3):
    body = header(0, color) + i(len(members) if count is None else count) + b"".join(members)
    return rec(CLUMP, body + d(*[1.0 if r == c else 0.0 for r in range(3) for c in range(4)]))


def master(name, members, ident=0, base=(0.0, 0.0, 0.0), no_offset=0, version=2):
    out = counted(name) + i(len(members)) + b"".join(members)
    if version >= 1:
        out += i(ident)
    if version >= 2:
        out += d(*base) + i(no_offset)
    return out


def symbol_doc(objects, masters, count=None, symb_version=2, clump_version=3):
    """A document of one model holding the objects, and the section of the
    masters as given (already last table entry first)."""
    model = counted("Symbols") + i(0) + i(0, -1) + i(len(objects)) + b"".join(objects)
    versions = {"symbmast": symb_version, "clump": clump_version}
    classes = [(n, versions.get(n, v)) for n, v in CLASSES]
    doc = document(15, 6, counted("symbols"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                   more_classes=classes)
    section = i(len(masters) if count is None else count) + b"".join(masters)
    data_end = struct.unpack(">I", doc[12:16])[0]
    head = bytearray(doc[:64])
    head[12:16] = struct.pack(">I", data_end + len(section))
    head[20:24] = struct.pack(">I", data_end)
    return bytes(head) + doc[64:data_end] + section + doc[data_end:]


BOX = [line((0.0, 0.0, 0.0), (2.0, 0.0, 0.0)), line((2.0, 0.0, 0.0), (2.0, 1.0, 0.0))]
# Off the origin: its reference point is (1, 1, 0), which placing without
# offset does not subtract.
BOX_OLD = [line((1.0, 1.0, 0.0), (3.0, 1.0, 0.0)), line((3.0, 1.0, 0.0), (3.0, 2.0, 0.0))]


def sound():
    out = {}
    # "Outer" places "Box" at (5, 0, 0). Table: 0 Outer, 1 Box; the file
    # holds Box first (entry 1), as the writer puts it.
    out["inner-first"] = symbol_doc(
        [instance("Outer", 0, (10.0, 0.0, 0.0))],
        [master("Box", BOX, 7, (1.0, 0.0, 0.0)), master("Outer", [instance("Box", 1, (5.0, 0.0, 0.0))], 8)])
    # The same masters stored the other way round: "Outer" is read first and
    # names the table's entry 0, still empty, which "Box" then fills.
    out["outer-first"] = symbol_doc(
        [instance("Outer", 1, (10.0, 0.0, 0.0))],
        [master("Outer", [instance("Box", 0, (5.0, 0.0, 0.0))], 8), master("Box", BOX, 7, (1.0, 0.0, 0.0))])
    # An index past the table: the master is found by name.
    out["missing-index"] = symbol_doc([instance("Box", 9, (1.0, 1.0, 0.0))], [master("Box", BOX, 7)])
    # An instance of a master without contents is dropped.
    out["empty-master"] = symbol_doc([instance("Hollow", 0), line((0.0, 0.0, 0.0), (1.0, 1.0, 0.0))],
                                     [master("Hollow", [])])
    # Older sections: no base point stored, the contents placed as they are.
    for v in (0, 1):
        out["old-v%d" % v] = symbol_doc([instance("Box", 0, (3.0, 0.0, 0.0), version=v)],
                                        [master("Box", BOX_OLD, 7, version=v)], symb_version=v)
    # A clump of class version 2 (format 6): its colour becomes 254.
    out["clump-v2"] = symbol_doc([clump([line((0.0, 0.0, 0.0), (1.0, 0.0, 0.0), 3)])], [], clump_version=2)
    return out


def damaged():
    out = {}
    out["clump-members"] = symbol_doc([clump([line((0.0, 0.0, 0.0), (1.0, 0.0, 0.0))], count=10**9)], [])
    out["params"] = symbol_doc([instance("Box", 0, param_count=70000)], [master("Box", BOX)])
    out["section-count"] = symbol_doc([], [master("Box", BOX)], count=100000)
    out["negative-count"] = symbol_doc([], [master("Box", BOX)], count=-3)
    return out


# ---- Reading a written section --------------------------------------------------------

class Reader:
    def __init__(self, data, at):
        self.data = data
        self.at = at

    def byte(self):
        b = self.data[self.at]
        self.at += 1
        return b

    def long(self):
        first = self.byte()
        v = first - 256 if first & 0x80 else first
        k = {4: 1, 0xB: 1, 5: 2, 0xA: 2, 6: 3, 9: 3, 7: 4, 8: 4}.get(first >> 4, 0)
        if k:
            v ^= 0x30 + 0x10 * k
            for _ in range(k):
                v = v * 256 + self.byte()
        return v

    def double(self):
        first = self.byte()
        if first < 0x10:
            return [0.0, 1.0, 2.0, 0.0, 0.0, 0.25, 0.5, 0.75, -0.0, -1.0, -2.0, 0.0, 0.0, -0.25, -0.5, -0.75][first]
        if first & 0x70 == 0x10:
            e = (first & 0xF) + 0x3F8
            hi = ((first & 0x80) << 24) | (e << 20) | (self.byte() << 12)
            return struct.unpack(">d", struct.pack(">Q", hi << 32))[0]
        if first & 0xF0 == 0x80:
            v = struct.unpack(">d", self.data[self.at:self.at + 8])[0]
            self.at += 8
            return v
        m = ((first >> 4) & 7) - 1
        second = self.byte()
        e = (((first & 0xF) << 4) | (second >> 4)) + 896
        frac = second & 0xF
        for _ in range(m):
            frac = (frac << 8) | self.byte()
        frac <<= 48 - 8 * m
        bits = ((first & 0x80) << 56) | (e << 52) | frac
        return struct.unpack(">d", struct.pack(">Q", bits))[0]

    def text(self):
        n = self.long()
        out = self.data[self.at:self.at + max(n - 1, 0)]
        self.at += max(n - 1, 0)
        return out.decode("latin-1")

    def skip_records(self, n):
        for _ in range(n):
            self.long()
            length = self.long()
            self.at += length


def decode(path):
    with open(path, "rb") as f:
        data = f.read()
    prefix = 0 if struct.unpack(">I", data[:4])[0] & ~0xF == 0x00ABCDE0 else 128
    seg3 = struct.unpack(">I", data[prefix + 20:prefix + 24])[0]
    r = Reader(data, prefix + seg3)
    count = r.long()
    lines = [str(count)]
    for _ in range(count):
        name = r.text()
        r.skip_records(r.long())
        ident = r.long()
        base = [r.double() for _ in range(3)]
        flag = r.long()
        lines.append("%s %d %g %g %g %d" % (name, ident, base[0], base[1], base[2], flag))
    print("\n".join(lines))


def main(argv):
    if argv[1] == "decode":
        decode(argv[2])
        return
    folder = argv[1]
    for name, data in sound().items():
        with open(os.path.join(folder, "symb-%s.kx6" % name), "wb") as f:
            f.write(data)
    names = []
    for name, data in damaged().items():
        names.append(name)
        with open(os.path.join(folder, "symb-bad-%s.kx6" % name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "symb-bad.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main(sys.argv)

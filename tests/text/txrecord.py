#!/usr/bin/env python3
"""Text object records apart from the program.

decode FILE      prints the fields of the first record of a stream's data
                 (a text record after the graphic-object header), one line
                 each; a style is "new" when its record follows, else its
                 number in the stream.
document FOLDER  writes FOLDER/text-v2.kx6, a document whose model holds two
                 texts of class revision 2 sharing their styles
write FILE CASE  writes a format-6 stream of text records at class
                 revision 2 (each paragraph followed by its ignored
                 integers), or a damaged one: CASE is one of "v2",
                 "wide", "shared", "paras-billion", "runs-past",
                 "start-70000", "caret-99999", "bad-style",
                 "foreign-style".
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, d, document, i, long  # noqa: E402
from stream_layout import varint  # noqa: E402
from style_records import record as style_body  # noqa: E402

CONSTANTS = {0: 0.0, 1: 1.0, 2: 2.0, 5: 0.25, 6: 0.5, 7: 0.75, 8: -0.0, 9: -1.0, 10: -2.0, 13: -0.25, 14: -0.5,
             15: -0.75}
ESCAPES = {1: 0x01, 2: 0xB0, 3: 0xB1, 4: 0xD8, 5: 0xAD}


def double_at(b, at):
    """The compact double at `at` and where the next field starts."""
    c = b[at]
    if c < 0x10:
        return CONSTANTS.get(c, 0.0), at + 1
    sign = (c >> 7) << 63
    if c & 0x70 == 0x10:
        bits = sign | (((c & 0xF) + 0x3F8) << 52) | (b[at + 1] << 44)
        return struct.unpack(">d", struct.pack(">Q", bits))[0], at + 2
    if c & 0xF0 == 0x80:
        return struct.unpack(">d", b[at + 1:at + 9])[0], at + 9
    follow = (c >> 4) & 7
    b1 = b[at + 1]
    exponent = (((c & 0xF) << 4) | (b1 >> 4)) + 896
    fraction = (b1 & 0xF) << 48
    for k in range(follow - 1):
        fraction |= b[at + 2 + k] << (40 - 8 * k)
    bits = sign | (exponent << 52) | fraction
    return struct.unpack(">d", struct.pack(">Q", bits))[0], at + 1 + follow


def chars_at(b, at):
    n, at = varint(b, at)
    out = bytearray()
    end = at + n
    while at < end:
        if b[at] == 0xFF and at + 1 < end:
            code = b[at + 1]
            out.append(ESCAPES.get(code, 0x41 + code if 6 <= code <= 25 else 0xA5))
            at += 2
        else:
            out.append(b[at])
            at += 1
    return bytes(out), end


def decode(path):
    b = open(path, "rb").read()
    at = struct.unpack_from(">I", b, 8)[0]
    _, at = varint(b, at)  # type
    _, at = varint(b, at)  # length
    for _ in range(7):  # font, weight, colour, flag byte, layer, view, id
        _, at = varint(b, at)
    head = []
    for _ in range(4):
        v, at = varint(b, at)
        head.append(v)
    for _ in range(head[2]):  # named attributes: key and value
        _, at = chars_at(b, at)
        _, at = chars_at(b, at)

    def many(read, n):
        nonlocal at
        out = []
        for _ in range(n):
            v, at = read(b, at)
            out.append(v)
        return out

    def dbls(n):
        return many(double_at, n)

    def ints(n):
        return many(varint, n)

    def style():
        nonlocal at
        n, at = varint(b, at)
        if n:
            return str(n)
        _, at = varint(b, at)
        length, at = varint(b, at)
        at += length
        return "new"

    lines = ["matrix " + " ".join("%g" % v for v in dbls(16))]
    width, height = dbls(2)
    lines.append("box %g %g" % (width, height))
    lines.append("flags 0x%x" % (ints(1)[0] & 0xFFFF))
    lines.append("anchor " + " ".join("%g" % v for v in dbls(3)))
    just, count = ints(2)
    lines.append("justification 0x%x" % just)
    lines.append("paragraphs %d" % count)
    lines.append("text style " + style())
    for _ in range(count):
        ps = style()
        caret, anchor, runs, chars = ints(4)
        lines.append("paragraph %s caret %d anchor %d runs %d chars %d" % (ps, caret, anchor, runs, chars))
        for _ in range(runs):
            s = style()
            lines.append("run %s %d" % (s, ints(1)[0]))
        text, at = chars_at(b, at)
        lines.append("text " + text.decode("latin-1"))
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("latin-1"))


# ---- Writing --------------------------------------------------------------------

TEXT, STYLE = 1, 2  # type indexes: gobject, textEd, style


def char_style(size):
    # "ffsss": size, slant, flag, colour, font name length; "C" the name; "c" width.
    return long(0) + long(0) + d(size, 0.0) + i(0, 0, 0) + long(0) + bytes([0])


class Styles:
    """The stream's style numbers: a style met again writes its number."""

    def __init__(self, style_type=STYLE):
        self.seen = []
        self.style_type = style_type

    def field(self, key, body):
        if key in self.seen:
            return i(self.seen.index(key) + 1)
        self.seen.append(key)
        return i(0) + i(self.style_type, len(body)) + body


# The graphic-object header of revision 3 (no attributes) and of revision 2.
HEADER3 = i(0, 0, 1, 0, 0, 0, 0) + i(0, 0, 0, 0)
HEADER2 = i(0, 0, 1, 0, 0, 0)


def text_record(styles, paras, count=None, width=5.0, caret=(-1, -1), para_style=None, first_run=None,
                header=HEADER3, text_type=TEXT):
    body = header
    body += d(*[2.0 if r == c else 0.0 for r in range(4) for c in range(4)])
    body += d(width, 1.5) + i(0x1100) + d(1.0, 2.0, 0.0) + i(0x21, len(paras) if count is None else count)
    body += styles.field("text", style_body(4, "text"))
    for k, (chars, runs, extra) in enumerate(paras):
        body += styles.field("para", para_style or style_body(4, "para"))
        body += i(caret[0], caret[1], len(runs), len(chars))
        for j, (size, start) in enumerate(runs):
            if k == 0 and j == 0 and first_run is not None:
                body += first_run
            else:
                body += styles.field(("char", size), char_style(size))
            body += i(start)
        body += long(len(chars)) + chars
        body += i(len(extra)) + i(*extra)
    return i(text_type, len(body)) + body


def documents(folder):
    # The document's classes: "file", "tseg", "gobject", "zzunknwn", then these.
    s = Styles(style_type=5)
    two = [(b"ab cd", [(10.0, 0), (12.0, 3)], [7]), (b"xyz", [(12.0, 0)], [])]
    texts = [text_record(s, two, header=HEADER2, text_type=4),
             text_record(s, [(b"q", [(10.0, 0)], [])], header=HEADER2, text_type=4)]
    model = counted("Texts") + i(0) + i(0, -1) + i(len(texts)) + b"".join(texts)
    data = document(15, 6, counted("texts"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[("textEd", 2), ("style", 4)])
    with open(os.path.join(folder, "text-v2.kx6"), "wb") as f:
        f.write(data)


def stream(records):
    data = b"".join(records) + i(-1, -1)
    names = i(3)
    for name, rev in (("gobject", 3), ("textEd", 2), ("style", 4)):
        names += long(len(name)) + name.encode() + long(rev)
    head = struct.pack(">IIII", 0x00ABCDE0, 6, 64, 64 + len(data)) + b"\0" * 20
    head += b"\0" * 4 + bytes([2]) + b"\0" * 19 + struct.pack(">I", 0)
    return head + data + names


def write(path, case):
    s = Styles()
    two = [(b"ab cd", [(10.0, 0), (12.0, 3)], [7, -300, 70000]), (b"xyz", [(12.0, 0)], [])]
    if case == "v2":
        records = [text_record(s, two)]
    elif case == "wide":
        records = [text_record(s, two, width=1e20)]
    elif case == "shared":
        records = [text_record(s, two), text_record(s, [(b"q", [(10.0, 0)], [])])]
    elif case == "paras-billion":
        records = [text_record(s, two, count=10 ** 9)]
    elif case == "runs-past":
        runs = [(10.0 + k, k) for k in range(3)]
        rec = bytearray(text_record(s, [(b"abc", runs, [])]))
        # The run count (3) follows the paragraph's caret and anchor: claim 40000.
        at = rec.index(i(-1, -1, 3, 3))
        rec[at:at + 4] = i(-1, -1, 40000, 3)
        records = [bytes(rec)]
    elif case == "start-70000":
        records = [text_record(s, [(b"abcdef", [(10.0, 0), (12.0, 70000), (14.0, 2)], [])])]
    elif case == "caret-99999":
        records = [text_record(s, two, caret=(99999, 2))]
    elif case == "bad-style":
        # A character style whose record is of a type the stream does not list.
        records = [text_record(s, two, first_run=i(0) + i(7, 3) + b"\0\0\0")]
    elif case == "foreign-style":
        # A whole text record where a character style stands.
        records = [text_record(s, two, first_run=i(0) + text_record(Styles(), [(b"q", [(10.0, 0)], [])]))]
    else:
        raise SystemExit("unknown case " + case)
    with open(path, "wb") as f:
        f.write(stream(records))


if __name__ == "__main__":
    if sys.argv[1] == "decode":
        decode(sys.argv[2])
    elif sys.argv[1] == "document":
        documents(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3])

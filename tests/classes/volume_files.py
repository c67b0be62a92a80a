#!/usr/bin/env python3
"""Documents of volume records written straight from the record's field
table, without the program's writer; damaged ones; and a reader of the
volume records of a document the program wrote.

    volume_files.py FOLDER         writes FOLDER/volume-v1.kx6 and
                                   FOLDER/volume-bad-*.kx6 (the damaged ones
                                   listed in FOLDER/volume-bad.txt)
    volume_files.py decode FILE    prints each volume record of FILE, one a
                                   line: V, U, the member count, per member
                                   its hidden flag and class name, then the
                                   twelve trailing doubles

A volume record is the gobject header, then "ii" (V, U as stored), "i" the
member count, per member "b" its hidden flag and the member's whole record
("il" type and length, then the body), and "12d" the first three rows of
the identity.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, d, document, i  # noqa: E402
from symb_files import Reader, line  # noqa: E402

LINE, VOLUME = 4, 5  # the first classes after the file's own
CLASSES = [("line", 5), ("volume", 1)]
IDENTITY_ROWS = [1.0 if r == c else 0.0 for r in range(3) for c in range(4)]


def volume(members, v=4, u=5, count=None, rows=IDENTITY_ROWS, color=3):
    """members: (hidden flag, member record) pairs."""
    # gobject revision 2: font, weight, colour, flag byte, layer, view.
    body = i(0, 0, color, 0, 0, 0) + i(v, u) + i(len(members) if count is None else count)
    body += b"".join(i(flag) + record for flag, record in members)
    body += d(*rows)
    return i(VOLUME, len(body)) + body


def volume_doc(objects):
    model = counted("Volumes") + i(0) + i(0, -1) + i(len(objects)) + b"".join(objects)
    return document(15, 6, counted("volumes"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=CLASSES)


# A hidden edge and two shown ones of a unit square, in three colours.
MEMBERS = [(1, line((0.0, 0.0, 0.0), (1.0, 0.0, 0.0), 1)), (0, line((1.0, 0.0, 0.0), (1.0, 1.0, 0.0), 2)),
           (0, line((1.0, 1.0, 0.0), (0.0, 1.0, 0.0), 4))]


def damaged():
    return {
        "billion": volume_doc([volume(MEMBERS, count=10 ** 9)]),
        "negative": volume_doc([volume(MEMBERS, count=-2)]),
        "more-than-stored": volume_doc([volume(MEMBERS, count=5)]),
        "cut": volume_doc([volume(MEMBERS)[:-20]]),
    }


# ---- Reading a written document --------------------------------------------------------

def class_names(data, prefix):
    """The class table (segment 1): (name, revision) by type index."""
    seg1 = struct.unpack(">I", data[prefix + 12:prefix + 16])[0]
    r = Reader(data, prefix + seg1)
    names = []
    version = struct.unpack(">I", data[prefix + 4:prefix + 8])[0]
    for _ in range(r.long()):
        n = r.long()
        name = data[r.at:r.at + n].decode("latin-1")
        r.at += n
        names.append((name, r.long() if version > 0 else 0))
    return names


def counted_chars(r):
    r.at += r.long()


def header(r, revision):
    """The gobject header: font, weight, colour, flag byte, layer, view; from
    revision 3 the id and the named-attribute list ("iiss" and a key and
    value per entry)."""
    for _ in range(6):
        r.long()
    if revision < 3:
        return
    r.long()
    r.long()
    r.long()
    count = r.long()
    r.long()
    for _ in range(count):
        counted_chars(r)
        counted_chars(r)


def volume_at(data, at, end, names, revision):
    """The volume whose body runs from at to end, or None when the bytes are
    not one."""
    r = Reader(data, at)
    try:
        header(r, revision)
        v, u, count = r.long(), r.long(), r.long()
        if count < 0 or count > end - r.at:
            return None
        members = []
        for _ in range(count):
            flag = r.long()
            kind, length = r.long(), r.long()
            if not 0 <= kind < len(names) or length < 0:
                return None
            members.append("%d %s" % (flag, names[kind][0]))
            r.at += length
        rows = [r.double() for _ in range(12)]
    except (IndexError, struct.error):
        return None
    if r.at != end:
        return None
    return "%d %d %d %s %s" % (v, u, count, " ".join(members), " ".join("%g" % x for x in rows))


def records(path, class_name, parse):
    """parse(data, at, end, names, revision) of each record of the class
    found in the file's object segment, None ones passed over."""
    with open(path, "rb") as f:
        data = f.read()
    prefix = 0 if struct.unpack(">I", data[:4])[0] & ~0xF == 0x00ABCDE0 else 128
    names = class_names(data, prefix)
    kind = [n for n, _ in names].index(class_name)
    revision = dict(names).get("gobject", 0)
    start = prefix + struct.unpack(">I", data[prefix + 8:prefix + 12])[0]
    stop = prefix + struct.unpack(">I", data[prefix + 12:prefix + 16])[0]
    found = []
    # A record is its type and length, then a body that parses to its end.
    at = start
    while at < stop:
        r = Reader(data, at)
        try:
            t, length = r.long(), r.long()
        except IndexError:
            break
        if t == kind and 0 < length <= stop - r.at:
            v = parse(data, r.at, r.at + length, names, revision)
            if v is not None:
                found.append(v)
                at = r.at + length
                continue
        at += 1
    return found


def decode(path):
    print("\n".join(records(path, "volume", volume_at)))


def main(argv):
    if argv[1] == "decode":
        decode(argv[2])
        return
    folder = argv[1]
    with open(os.path.join(folder, "volume-v1.kx6"), "wb") as f:
        f.write(volume_doc([volume(MEMBERS)]))
    bad = damaged()
    for name, data in bad.items():
        with open(os.path.join(folder, "volume-bad-%s.kx6" % name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "volume-bad.txt"), "w") as f:
        f.write("\n".join(bad) + "\n")


if __name__ == "__main__":
    main(sys.argv)

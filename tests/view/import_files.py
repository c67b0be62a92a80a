#!/usr/bin/env python3
"""Documents for the import of views, written straight from the file layout.

views3.kx6: two models without objects, one sheet whose draft view shows the
first and three further views, the first of them of the draft model, and an
empty colour table.
views3-bad-*.kx6: the same document cut or with a count gone wrong, each of
which must import as nothing; their names in views3-bad.txt.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from doc_files import counted, d, document, i, sheet_tail, view_record  # noqa: E402


def views3(view_count=4, model_count=2):
    models = [counted(name) + i(0) + i(0, -1) + i(0) for name in ("Draft", "Part")]
    views = view_record(counted("Draft"), (0, 0, 0, 0), 0, 1, 15)
    for n, (title, box, model) in enumerate(
            [("Left", (1, 3, 3, 1), 0), ("Part A", (4, 3, 6, 1), 1), ("Part B", (7, 3, 9, 1), 1)]):
        views += view_record(counted(title), box, model, n + 2, 15)
    sheet = counted("Sheet 1") + bytes([0]) + i(50, 60, 650, 560) + i(view_count) + views + sheet_tail(15)
    # The colour table follows the sheets: none of its own.
    sheet += i(0)
    printer = i(0) + i(0)
    doc = document(15, 6, counted("views3"), models, [sheet], extra_head=printer, flags=0)
    if model_count != 2:
        at = doc.index(counted("Draft"))
        data = bytearray(doc)
        data[at - 1:at] = i(model_count)
        data[12:16] = struct.pack(">I", struct.unpack(">I", doc[12:16])[0] + len(data) - len(doc))
        doc = bytes(data)
    return doc


def bad():
    whole = views3()
    yield "cut-in-views", whole[:whole.index(counted("Part B"))]
    yield "cut-in-header", whole[:40]
    yield "views-huge", views3(view_count=1 << 20)
    yield "models-huge", views3(model_count=1 << 28)


if __name__ == "__main__":
    folder = sys.argv[1]
    open(os.path.join(folder, "views3.kx6"), "wb").write(views3())
    with open(os.path.join(folder, "views3-bad.txt"), "w") as names:
        for name, data in bad():
            open(os.path.join(folder, "views3-bad-%s.kx6" % name), "wb").write(data)
            names.write(name + "\n")

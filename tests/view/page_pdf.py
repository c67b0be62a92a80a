#!/usr/bin/env python3
"""Checks the PDF the printing program wrote: three Letter pages that qpdf
finds sound; at 300 dpi the line's dark pixels on the middle row of page 1
lie one page cell (4.25 in, 1275 px) right of those on page 2; page 3 is
blank. Arguments: the PDF, a scratch prefix for the rendered pages."""
import subprocess
import sys


def fail(message):
    print(message)
    sys.exit(1)


def pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    if info.returncode != 0:
        fail("pdfinfo cannot read " + pdf + ": " + info.stderr)
    fields = dict(line.split(":", 1) for line in info.stdout.splitlines() if ":" in line)
    return int(fields["Pages"].strip()), fields["Page size"].strip()


def render(pdf, page, prefix):
    out = "%s%d" % (prefix, page)
    subprocess.run(["pdftoppm", "-r", "300", "-gray", "-f", str(page), "-l", str(page), "-singlefile", pdf, out],
                   check=True)
    with open(out + ".pgm", "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P5":
        fail("not a PGM")
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4][: width * height]


def dark_columns(image, row):
    width, height, pixels = image
    line = pixels[row * width : (row + 1) * width]
    return [x for x, v in enumerate(line) if v < 128]


def main():
    pdf, prefix = sys.argv[1], sys.argv[2]
    count, size = pages(pdf)
    if count != 3 or not size.startswith("612 x 792"):
        fail("want 3 Letter pages, got %d of %s" % (count, size))
    check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    if check.returncode != 0:
        fail("qpdf --check: " + check.stdout + check.stderr)
    first, second, third = (render(pdf, n, prefix) for n in (1, 2, 3))
    if any(v < 250 for v in third[2]):
        fail("page 3 lies beyond the sheet and must be blank")
    # The line runs from (-3, -1) to (3, 1): on the middle row (sheet y 0)
    # it crosses x 0, which page 1 centres 2.125 in left of and page 2 right of.
    row = first[1] // 2
    a, b = dark_columns(first, row), dark_columns(second, row)
    if not a or not b:
        fail("the line is missing on the middle row: page 1 %s, page 2 %s" % (a[:5], b[:5]))
    shift = sum(a) / len(a) - sum(b) / len(b)
    if abs(shift - 1275) > 3:
        fail("the pages lie %.1f px apart, want 1275" % shift)
    centre = sum(a) / len(a)
    if abs(centre - (1275 + 637.5)) > 4:
        fail("on page 1 the line crosses the middle row at x %.1f, want 1912.5" % centre)


main()

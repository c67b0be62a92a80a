#!/usr/bin/python3
"""Reads a Hershey font (.jhf) on its own and prints, one line per glyph, the
character code (32 for the first glyph, then one more each), the advance
(right bound minus left bound) and every drawn segment as x0 y0 x1 y1, with x
counted from the left bound and y upwards."""
import sys


def glyphs(text):
    at = 0
    while at < len(text):
        if text[at] in "\r\n":
            at += 1
            continue
        count = int(text[at + 5:at + 8])
        at += 8
        body = []
        while len(body) < 2 * count:
            if text[at] not in "\r\n":
                body.append(text[at])
            at += 1
        yield body


def main(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    for code, body in enumerate(glyphs(text), start=32):
        left, right = ord(body[0]) - ord("R"), ord(body[1]) - ord("R")
        segments, last = [], None
        for k in range(2, len(body), 2):
            if body[k] == " " and body[k + 1] == "R":
                last = None
                continue
            point = (ord(body[k]) - ord("R") - left, ord("R") - ord(body[k + 1]))
            if last is not None:
                segments.append(last + point)
            last = point
        flat = " ".join("%d %d %d %d" % s for s in segments)
        print(("%d %d %s" % (code, right - left, flat)).rstrip())


if __name__ == "__main__":
    main(sys.argv[1])

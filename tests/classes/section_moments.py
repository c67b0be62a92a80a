#!/usr/bin/python3
"""Exact second moments of polygons with holes, the oracle of the section
analysis. Input: one ring per line, "x y x y ..." (outer rings counter-
clockwise, holes clockwise, so that the signed sums subtract the holes).
Output: A, Sx, Sy, Ixx, Iyy, Ixy about the centroid, as repr floats; the sums
are taken in exact rational arithmetic from the given doubles."""
import sys
from fractions import Fraction


def main():
    a = sx = sy = sxx = syy = sxy = Fraction(0)
    with open(sys.argv[1]) as f:
        for line in f:
            v = [Fraction(float(t)) for t in line.split()]
            pts = list(zip(v[0::2], v[1::2]))
            for i, (x0, y0) in enumerate(pts):
                x1, y1 = pts[(i + 1) % len(pts)]
                c = x0 * y1 - x1 * y0
                a += c / 2
                sx += (x0 + x1) * c / 6
                sy += (y0 + y1) * c / 6
                sxx += (x0 * x0 + x0 * x1 + x1 * x1) * c / 12
                syy += (y0 * y0 + y0 * y1 + y1 * y1) * c / 12
                sxy += (x0 * y1 + 2 * x0 * y0 + 2 * x1 * y1 + x1 * y0) * c / 24
    cx, cy = sx / a, sy / a
    ixx = syy - a * cy * cy
    iyy = sxx - a * cx * cx
    ixy = sxy - a * cx * cy
    print(" ".join(repr(float(q)) for q in (a, cx, cy, ixx, iyy, ixy)))


main()

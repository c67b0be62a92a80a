#!/usr/bin/python3
"""Evaluates rational B-splines by de Boor's algorithm and reports how far
they stray from the circles they should trace.

Input, one curve after another, whitespace-separated numbers:
  cx cy cz  radius  nx ny nz  samples  order  count
  count lines of homogeneous control points  x·w y·w z·w w
  order + count knots
Output: the largest | |P(t) − c| − radius | and the largest |(P(t) − c)·n|
over every curve and sample, and the largest distance of the curve's ends
from the control polygon's ends.
"""
import sys


def de_boor(k, knots, ctrl, t):
    """Point of the order-k (degree k-1) B-spline at t (homogeneous)."""
    p = k - 1
    n = len(ctrl)
    # The span holding t; t = the last knot belongs to the last span.
    s = p
    while s < n - 1 and t >= knots[s + 1]:
        s += 1
    d = [list(ctrl[j + s - p]) for j in range(p + 1)]
    for r in range(1, p + 1):
        for j in range(p, r - 1, -1):
            i = j + s - p
            den = knots[i + p - r + 1] - knots[i]
            a = 0.0 if den == 0 else (t - knots[i]) / den
            d[j] = [(1 - a) * d[j - 1][m] + a * d[j][m] for m in range(4)]
    return d[p]


def main():
    vals = [float(x) for x in sys.stdin.read().split()]
    i = 0
    worst_r = worst_z = worst_end = 0.0
    while i < len(vals):
        c = vals[i:i + 3]; radius = vals[i + 3]; nrm = vals[i + 4:i + 7]
        samples = int(vals[i + 7]); k = int(vals[i + 8]); count = int(vals[i + 9])
        i += 10
        ctrl = [vals[i + 4 * j:i + 4 * j + 4] for j in range(count)]
        i += 4 * count
        knots = vals[i:i + k + count]
        i += k + count
        for s in range(samples + 1):
            t = knots[k - 1] + (knots[count] - knots[k - 1]) * s / samples
            h = de_boor(k, knots, ctrl, t)
            q = [h[m] / h[3] - c[m] for m in range(3)]
            dist = sum(x * x for x in q) ** 0.5
            worst_r = max(worst_r, abs(dist - radius))
            worst_z = max(worst_z, abs(sum(q[m] * nrm[m] for m in range(3))))
            if s in (0, samples):
                end = ctrl[0] if s == 0 else ctrl[-1]
                e = [end[m] / end[3] - c[m] - q[m] for m in range(3)]
                worst_end = max(worst_end, sum(x * x for x in e) ** 0.5)
    print("%.17g %.17g %.17g" % (worst_r, worst_z, worst_end))


main()

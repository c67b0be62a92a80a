#!/usr/bin/python3
"""Checks the program's flattening of Bezier chains whose control points
advance in x (so that x alone finds the parameter of a point), with its own
rational Bernstein evaluation.

Input, curve after curve, whitespace-separated numbers:
  order spans rational tolerance
  spans*(order-1)+1 homogeneous control points  x*w y*w z*w w
  the count of points emitted, then each point  x y z
Output, one line: the curves checked; the worst distance of an emitted
point (up to 600 of them, evenly picked) from the curve point of the same
x, relative to the control polygon's
size; the worst distance of a sampled curve point from the emitted
polyline, as a multiple of the tolerance; the number of curves whose
polyline does not start and end with the curve's ends.
"""
import bisect
import math

from numbers_in import Numbers

SAMPLES = 80


def bernstein(k, u):
    return [math.comb(k - 1, i) * u ** i * (1 - u) ** (k - 1 - i) for i in range(k)]


def point(rows, k, span, u):
    b = bernstein(k, u)
    base = span * (k - 1)
    h = [sum(b[i] * rows[base + i][r] for i in range(k)) for r in range(4)]
    return [h[0] / h[3], h[1] / h[3], h[2] / h[3]]


def curve_at_x(rows, k, spans, x):
    """The curve point whose x is x (x rises along the curve)."""
    ends = [point(rows, k, s, 0.0)[0] for s in range(spans)] + [point(rows, k, spans - 1, 1.0)[0]]
    s = max(0, min(spans - 1, bisect.bisect_right(ends, x) - 1))
    lo, hi = 0.0, 1.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if mid in (lo, hi):
            break
        if point(rows, k, s, mid)[0] < x:
            lo = mid
        else:
            hi = mid
    a, b = point(rows, k, s, lo), point(rows, k, s, hi)
    return a if abs(a[0] - x) <= abs(b[0] - x) else b


def segment_distance(q, a, b):
    d = [b[i] - a[i] for i in range(3)]
    v = [q[i] - a[i] for i in range(3)]
    dd = sum(c * c for c in d)
    s = sum(v[i] * d[i] for i in range(3))
    if dd == 0 or s <= 0:
        return math.dist(q, a)
    if s >= dd:
        return math.dist(q, b)
    t = s / dd
    return math.dist(q, [a[i] + t * d[i] for i in range(3)])


def main():
    numbers = Numbers()
    take = numbers.take

    curves = ends_bad = 0
    worst_on, worst_near = 0.0, 0.0
    while numbers.more():
        k, spans, _rational, tol = take(4)
        k, spans = int(k), int(spans)
        flat = take(4 * (spans * (k - 1) + 1))
        rows = [flat[i:i + 4] for i in range(0, len(flat), 4)]
        n = int(take(1)[0])
        pts = take(3 * n)
        pts = [pts[i:i + 3] for i in range(0, len(pts), 3)]
        curves += 1
        cart = [[r[0] / r[3], r[1] / r[3], r[2] / r[3]] for r in rows]
        size = math.dist([min(c[i] for c in cart) for i in range(3)], [max(c[i] for c in cart) for i in range(3)])
        first, last = point(rows, k, 0, 0.0), point(rows, k, spans - 1, 1.0)
        if n < 2 or math.dist(pts[0], first) > 1e-12 * size or math.dist(pts[-1], last) > 1e-12 * size:
            ends_bad += 1
            continue
        for p in pts[::max(1, n // 600)]:
            worst_on = max(worst_on, math.dist(p, curve_at_x(rows, k, spans, p[0])) / size)
        xs = [p[0] for p in pts]
        for s in range(spans):
            for j in range(SAMPLES + 1):
                q = point(rows, k, s, j / SAMPLES)
                i = bisect.bisect_left(xs, q[0])
                near = min(segment_distance(q, pts[m], pts[m + 1]) for m in range(max(0, i - 3), min(n - 1, i + 3)))
                worst_near = max(worst_near, near / tol)
    print(curves, worst_on, worst_near, ends_bad)


main()

#!/usr/bin/python3
"""Checks the free-form curve queries of the snap assistant against its own
evaluation of cubic Bezier chains: the nearest point by dense sampling then
Newton steps, the perpendicular foot and the tangent from a point by their
defining conditions, the tangent points by sign changes along the curve.

Input, case after case, whitespace-separated numbers:
  spans, then 3*spans+1 control points (x y), spans+1 breakpoints
  nearest: probe x y, resolution, answer, parameter, squared distance
  perpendicular: outside point x y, answer, parameter, foot x y
  tangent: outside point x y, answer, parameter, point x y
Output, one line: cases, the worst excess of the nearest distance over the
oracle's, nearest answers that disagree, perpendiculars found, those that
disagree, tangents found, those that disagree; then a line per disagreement.
"""

import math

from numbers_in import Numbers

SAMPLES = 200


def bez(p, u):
    v = 1 - u
    return v * v * v * p[0] + 3 * v * v * u * p[1] + 3 * v * u * u * p[2] + u * u * u * p[3]


def dbez(p, u):
    v = 1 - u
    return 3 * (v * v * (p[1] - p[0]) + 2 * v * u * (p[2] - p[1]) + u * u * (p[3] - p[2]))


def ddbez(p, u):
    v = 1 - u
    return 6 * (v * (p[2] - 2 * p[1] + p[0]) + u * (p[3] - 2 * p[2] + p[1]))


class Chain:
    def __init__(self, xs, ys, bps):
        self.xs, self.ys, self.bps = xs, ys, bps

    def locate(self, t):
        n = len(self.bps) - 1
        i = 0
        while i < n - 1 and t >= self.bps[i + 1]:
            i += 1
        lo, hi = self.bps[i], self.bps[i + 1]
        u = (t - lo) / (hi - lo)
        return self.xs[3 * i:3 * i + 4], self.ys[3 * i:3 * i + 4], u, 1 / (hi - lo)

    def at(self, t):
        px, py, u, _ = self.locate(t)
        return bez(px, u), bez(py, u)

    def d1(self, t):
        px, py, u, k = self.locate(t)
        return dbez(px, u) * k, dbez(py, u) * k

    def d2(self, t):
        px, py, u, k = self.locate(t)
        return ddbez(px, u) * k * k, ddbez(py, u) * k * k

    def params(self):
        out = []
        for i in range(len(self.bps) - 1):
            lo, hi = self.bps[i], self.bps[i + 1]
            out += [lo + (hi - lo) * k / SAMPLES for k in range(SAMPLES)]
        return out + [1.0]

    def size(self):
        return max(max(self.xs) - min(self.xs), max(self.ys) - min(self.ys))


def corner_between(c, t, gx, gy):
    """At a breakpoint where the curve turns a corner, a line from g
    through the corner that runs between the two one-sided tangents also
    touches the curve there."""
    for i, b in enumerate(c.bps[1:-1], 1):
        if abs(t - b) > 1e-9:
            continue
        lo, hi = c.bps[i - 1], c.bps[i + 1]
        px, py = c.xs[3 * i - 3:3 * i + 1], c.ys[3 * i - 3:3 * i + 1]
        qx, qy = c.xs[3 * i:3 * i + 4], c.ys[3 * i:3 * i + 4]
        x, y = bez(qx, 0), bez(qy, 0)
        before = (dbez(px, 1) / (b - lo), dbez(py, 1) / (b - lo))
        after = (dbez(qx, 0) / (hi - b), dbez(qy, 0) / (hi - b))
        s1 = (gx - x) * before[1] - (gy - y) * before[0]
        s2 = (gx - x) * after[1] - (gy - y) * after[0]
        return s1 * s2 <= 0
    return False


def nearest(c, p):
    best = None
    for t in c.params():
        x, y = c.at(t)
        d = (x - p[0]) ** 2 + (y - p[1]) ** 2
        if best is None or d < best[0]:
            best = (d, t)
    d, t = best
    for _ in range(30):  # Newton on (P - C) . C'
        x, y = c.at(t)
        dx, dy = c.d1(t)
        ex, ey = c.d2(t)
        f = (p[0] - x) * dx + (p[1] - y) * dy
        df = -(dx * dx + dy * dy) + (p[0] - x) * ex + (p[1] - y) * ey
        if df == 0:
            break
        t = min(1.0, max(0.0, t - f / df))
    x, y = c.at(t)
    return min(d, (x - p[0]) ** 2 + (y - p[1]) ** 2)


def main():
    numbers = Numbers()
    take = numbers.take
    cases = bad_n = perps = bad_p = tans = bad_t = 0
    worst = 0.0
    notes = []
    while numbers.more():
        spans = int(take(1)[0])
        pts = take(2 * (3 * spans + 1))
        c = Chain(pts[0::2], pts[1::2], take(spans + 1))
        cases += 1
        px, py, res, rc, t, d2 = take(6)
        if rc == 0:
            want = math.sqrt(nearest(c, (px, py)))
            x, y = c.at(t)
            own = math.hypot(x - px, y - py)
            excess = math.sqrt(d2) - want
            worst = max(worst, excess)
            if excess > res + 1e-9 or abs(own - math.sqrt(d2)) > 1e-7 * (1 + own):
                bad_n += 1
                notes.append(f"case {cases}: nearest {math.sqrt(d2)} at {t} ({own}), oracle {want}")
        qx, qy, rc, t, fx, fy = take(6)
        if rc == 1 and 1e-9 < t < 1 - 1e-9:
            perps += 1
            x, y = c.at(t)
            dx, dy = c.d1(t)
            vx, vy = qx - x, qy - y
            cos = abs(vx * dx + vy * dy) / (math.hypot(vx, vy) * math.hypot(dx, dy) or 1)
            if cos > 1e-5 or math.hypot(fx - x, fy - y) > 1e-9 * (1 + c.size()):
                bad_p += 1
                notes.append(f"case {cases}: foot at {t} cosine {cos}")
        gx, gy, rc, t, tx, ty = take(6)
        if rc == 1:
            tans += 1
            x, y = c.at(t)
            dx, dy = c.d1(t)
            miss = abs((gx - x) * dy - (gy - y) * dx) / (math.hypot(dx, dy) or 1)
            if corner_between(c, t, gx, gy):
                miss = 0.0
            if miss > 1e-6 * c.size() or math.hypot(tx - x, ty - y) > 1e-9 * (1 + c.size()):
                bad_t += 1
                notes.append(f"case {cases}: tangent at {t} misses the point by {miss}")
    print(cases, worst, bad_n, perps, bad_p, tans, bad_t)
    for n in notes[:10]:
        print(n)


main()

#!/usr/bin/python3
"""Finds the crossings of cubic Bezier chains with segments by its own
evaluation (Bernstein sums) and a bisection on the signed distance to the
segment's line, and compares them with the program's.

Input, case after case, whitespace-separated numbers:
  spans, then 3*spans+1 control points (x y), spans+1 breakpoints
  the segment: x0 y0 x1 y1
  the program's count, then per crossing: spline parameter, segment parameter
Output, one line: cases compared, cases left out as ambiguous (a crossing
near an end of the segment, two crossings or a touching within reach of
each other), the worst difference of spline parameters and of segment
parameters, the number of cases that disagree, the crossings compared;
then one line per disagreeing case.
"""

from numbers_in import Numbers

SAMPLES = 96


def bezier(p, u):
    v = 1 - u
    return v * v * v * p[0] + 3 * v * v * u * p[1] + 3 * v * u * u * p[2] + u * u * u * p[3]


def crossings(xs, ys, bps, seg):
    x0, y0, x1, y1 = seg
    a, b = -(y1 - y0), x1 - x0
    c = -(a * x0 + b * y0)
    steep = abs(y1 - y0) > abs(x1 - x0)
    norm = (a * a + b * b) ** 0.5
    scale = max(max(xs) - min(xs), max(ys) - min(ys), 1e-300)
    found, ambiguous = [], False

    def f(px, py, u):
        return a * bezier(px, u) + b * bezier(py, u) + c

    def record(t, px, py, u):
        nonlocal ambiguous
        x, y = bezier(px, u), bezier(py, u)
        s = (y - y0) / (y1 - y0) if steep else (x - x0) / (x1 - x0)
        if abs(s) < 1e-6 or abs(s - 1) < 1e-6:
            ambiguous = True
        if s < 0 or s > 1:
            return
        found.append((t, s))

    for i in range(len(bps) - 1):
        px, py = xs[3 * i:3 * i + 4], ys[3 * i:3 * i + 4]
        lo, hi = bps[i], bps[i + 1]
        us = [k / SAMPLES for k in range(SAMPLES + 1)]
        fs = [f(px, py, u) for u in us]
        for k in range(SAMPLES):
            fa, fb = fs[k], fs[k + 1]
            if fa == 0:
                record(lo + (hi - lo) * us[k], px, py, us[k])
                continue
            if fa * fb < 0:
                ua, ub = us[k], us[k + 1]
                for _ in range(200):
                    um = (ua + ub) / 2
                    if um in (ua, ub):
                        break
                    fm = f(px, py, um)
                    if fm == 0:
                        ua = ub = um
                        break
                    if (fm < 0) == (fa < 0):
                        ua = um
                    else:
                        ub = um
                record(lo + (hi - lo) * ua, px, py, ua)
            elif k > 0 and abs(fa) / norm < 1e-3 * scale and (fs[k - 1] - fa) * (fb - fa) > 0:
                ambiguous = True  # the curve nearly touches the line here
        if fs[SAMPLES] == 0:
            record(hi, px, py, 1.0)
    found.sort()
    merged = []
    for t, s in found:
        if merged and abs(merged[-1][0] - t) < 1e-6:
            continue
        if merged and abs(merged[-1][0] - t) < 1e-3:
            ambiguous = True
        merged.append((t, s))
    return merged, ambiguous


def main():
    numbers = Numbers()
    take = numbers.take

    cases = left = bad = total = 0
    worst_t = worst_s = 0.0
    notes = []
    while numbers.more():
        spans = int(take(1)[0])
        pts = take(2 * (3 * spans + 1))
        xs, ys = pts[0::2], pts[1::2]
        bps = take(spans + 1)
        seg = take(4)
        n = int(take(1)[0])
        got = take(2 * n)
        got = list(zip(got[0::2], got[1::2]))
        want, ambiguous = crossings(xs, ys, bps, seg)
        if ambiguous:
            left += 1
            continue
        cases += 1
        total += len(want)
        if len(got) != len(want):
            bad += 1
            notes.append(f"case {cases + left}: {len(got)} crossings, want {len(want)}: {got} {want}")
            continue
        for (t, s), (tw, sw) in zip(got, want):
            worst_t = max(worst_t, abs(t - tw))
            worst_s = max(worst_s, abs(s - sw))
    print(cases, left, worst_t, worst_s, bad, total)
    for n in notes[:10]:
        print(n)


main()

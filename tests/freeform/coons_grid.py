#!/usr/bin/python3
"""Grid points of a four-sided patch, computed here for the loop grid test.

Input, whitespace-separated numbers: N M kind, then
  kind 0: the corners P00 P10 P01 P11 (x y z each): the bilinear points;
  kind 1: the sampled sides, bottom (N + 1 points), right (M + 1), top
          (N + 1) and left (M + 1), each in increasing u or v: the bilinearly
          blended Coons points.
Output: (N + 1) * (M + 1) lines "x y z", u outer (i = 0 .. N), v inner.
"""
from numbers_in import Numbers


def pts(nums, count):
    return [nums.take(3) for _ in range(count)]


def mix(terms):
    return [sum(w * p[c] for w, p in terms) for c in range(3)]


def main():
    nums = Numbers()
    n, m, kind = (int(v) for v in nums.take(3))
    if kind == 0:
        p00, p10, p01, p11 = pts(nums, 4)
    else:
        bottom, right, top, left = pts(nums, n + 1), pts(nums, m + 1), pts(nums, n + 1), pts(nums, m + 1)
        p00, p10, p01, p11 = bottom[0], bottom[n], top[0], top[n]
    for i in range(n + 1):
        u = i / n
        for j in range(m + 1):
            v = j / m
            corners = [((1 - u) * (1 - v), p00), (u * (1 - v), p10), ((1 - u) * v, p01), (u * v, p11)]
            if kind == 0:
                p = mix(corners)
            else:
                sides = mix([(1 - v, bottom[i]), (v, top[i]), (1 - u, left[j]), (u, right[j])])
                blend = mix(corners)
                p = [sides[c] - blend[c] for c in range(3)]
            print("%.17g %.17g %.17g" % tuple(p))


main()

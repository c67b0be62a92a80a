#!/usr/bin/python3
"""Writes a hatch pattern file of 50 patterns and what a reader must make of
it, parsed here from the format's own rules, into the folder given.

patterns.pat: the file (LF line ends).
expected.txt: one line per pattern with rows, "name|rotation", then one line
per family: "angle offset linephase shift spacing kind d1 .. dk".
"""
import math
import random
import sys

LINE_MAX = 255
ROW_MAX = 16


def take_number(text, i):
    j = i
    while j < len(text) and text[j] in " \t\r\n\v\f":
        j += 1
    start = j
    if j < len(text) and text[j] == "-":
        j += 1
    digits = 0
    while j < len(text) and text[j].isdigit():
        j += 1
        digits += 1
    if j < len(text) and text[j] == ".":
        j += 1
        while j < len(text) and text[j].isdigit():
            j += 1
            digits += 1
    if digits == 0:
        return None, i
    body = text[start:j]
    neg = body.startswith("-")
    body = body.lstrip("-")
    if body.startswith("."):
        body = "0" + body
    if body.endswith("."):
        body = body[:-1]
    v = float(body)
    if neg:
        v = -v
    if j < len(text) and text[j] == ",":
        j += 1
    return v, j


def parse_row(text):
    out, i = [], 0
    while len(out) < ROW_MAX:
        v, i = take_number(text, i)
        if v is None:
            break
        out.append(v)
    return out


def sign(v):
    return (v > 0) - (v < 0)


def family(row):
    angle, x0, y0, shift, dist = row[:5]
    t = math.radians(angle)
    c, s = math.cos(t), math.sin(t)
    phase = -(s * y0 + c * x0)
    fam = {"angle": angle / 360, "offset": c * y0 - s * x0, "shift": -shift if dist < 0 else shift,
           "spacing": abs(dist), "kind": 0, "dashes": []}
    d = row[5:]
    if d:
        if d[0] < 0:
            phase += d[0]
            d = d[1:] + d[:1]
        merged = []
        for v in d:
            if merged and sign(merged[-1]) == sign(v):
                merged[-1] += v
            else:
                merged.append(v)
        if len(merged) % 2:
            merged.append(0.0)
        merged = merged[:6]
        fam["kind"] = 7
        fam["dashes"] = [abs(v) for v in merged]
    fam["linephase"] = phase
    return fam


def read(text):
    patterns, name, rows = [], None, []
    for line in text.split("\n"):
        line = line[:LINE_MAX]
        if line.startswith("*"):
            if name is not None and rows:
                patterns.append((name, rows))
                rows = []
            body = line[1:].lstrip(" \t")
            end = len(body)
            for stop in ",;\r":
                k = body.find(stop)
                if k >= 0:
                    end = min(end, k)
            name = body[:end]
            continue
        row = parse_row(line)
        if len(row) >= 5:
            rows.append(row)
    if name is not None and rows:
        patterns.append((name, rows))
    return patterns


def number(rng):
    v = rng.choice([rng.uniform(-20, 20), rng.randint(-9, 9), rng.choice([0.125, -0.25, 0.5, 45, 90])])
    text = ("%.6f" % v).rstrip("0")
    style = rng.random()
    if style < 0.2 and text.startswith("0."):
        text = text[1:]  # ".125"
    elif style < 0.3 and text.startswith("-0."):
        text = "-" + text[2:]  # "-.25"
    return text


def main():
    out = sys.argv[1]
    rng = random.Random(78)
    lines = ["; a file of patterns", ""]
    for p in range(50):
        lines.append("*P%02d%s, pattern number %d" % (p, rng.choice(["", " wide", "_x"]), p))
        if p % 7 == 3:
            lines.append("; a comment row 1, 2")
        for _ in range(rng.randint(1, 5)):
            count = rng.choice([5, 5, 6, 7, 8, 9, 11, 13, 16])
            nums = [number(rng) for _ in range(count)]
            if count > 5 and rng.random() < 0.4:
                nums[5] = "-" + nums[5].lstrip("-")
            sep = rng.choice([", ", ",", " ", "\t", " ,"])
            if sep == " ,":
                # A comma after white space ends the row after the first number.
                sep = ", "
            lines.append(sep.join(nums))
        if p % 11 == 5:
            lines.append("   ")
        if p % 13 == 7:
            # Past 255 characters: the rest is never a row of its own.
            lines.append("0, 0, 0, 0, 1" + " " * 250 + "9, 9, 9, 9, 9, 9")
    text = "\n".join(lines) + "\n"
    with open(out + "/patterns.pat", "w", newline="") as f:
        f.write(text)
    with open(out + "/expected.txt", "w") as f:
        for name, rows in read(text):
            f.write("%s|%r\n" % (name, rows[0][0] / 360))
            for fam in (family(r) for r in rows):
                f.write(" ".join(repr(v) for v in [fam["angle"], fam["offset"], fam["linephase"], fam["shift"],
                                                    fam["spacing"], fam["kind"]] + fam["dashes"]) + "\n")
            f.write("\n")


main()

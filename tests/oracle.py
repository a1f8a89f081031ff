#!/usr/bin/env python3
"""Bit-for-bit check of the built module against an independent model.

Python floats are IEEE doubles and Python never fuses a multiply with an
add, so the recursion written out below, one rounded operation at a time in
the module's grouping, gives the exact bits the module must produce. The
module is run through dftpick-run --hex on a table of random and edge cases.
Options after the tool go to every dftpick-run call (--interleaved: the
interleaved-storage module).

usage: oracle.py PATH/TO/dftpick-run [OPTION...]
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

INF = float("inf")
NAN = float("nan")


def sin_cos(w):
    # The C library gives NaN for an infinite angle; Python's math raises.
    if math.isinf(w) or math.isnan(w):
        return NAN, NAN
    return math.sin(w), math.cos(w)


def model(xr, xi, bins):
    """y[k] for every bin; xi is None for a real signal."""
    n = len(xr)
    step = (math.atan(1.0) * 8.0) / float(n)
    out = []
    for b in bins:
        w = (b - 1.0) * step
        s, c = sin_cos(w)
        a = c + c
        if xi is None:
            s1, s2 = xr[0], 0.0
            for j in range(1, n):
                t = ((a * s1) - s2) + xr[j]
                s2 = s1
                s1 = t
            out.append(((c * s1) - s2, s * s1))
        else:
            r1, r2, i1, i2 = xr[0], 0.0, xi[0], 0.0
            for j in range(1, n):
                tr = ((a * r1) - r2) + xr[j]
                ti = ((a * i1) - i2) + xi[j]
                r2, r1 = r1, tr
                i2, i1 = i1, ti
            out.append((((c * r1) - (s * i1)) - r2, ((c * i1) + (s * r1)) - i2))
    return out


def text(v):
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "Inf" if v > 0 else "-Inf"
    return repr(v)  # shortest form that reads back to the same double


def element(re, im):
    if im is None:
        return text(re)
    imag = text(im)
    return text(re) + ("" if imag.startswith("-") else "+") + imag + "i"


def matrix_text(re, im, column):
    """One row (or one column, one element per row) in the tool's syntax."""
    elems = [element(r, None if im is None else i) for r, i in zip(re, im or re)]
    return ("\n" if column else " ").join(elems) + "\n"


def hex_value(s):
    return float.fromhex(s)  # handles inf, -inf, nan, -nan too


def same(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return struct.pack("<d", a) == struct.pack("<d", b)


def run_tool(tool, tmp, name, x_text, bins_text, as_files):
    if as_files:
        xf = os.path.join(tmp, name + ".x")
        bf = os.path.join(tmp, name + ".bins")
        with open(xf, "w") as f:
            f.write(x_text)
        with open(bf, "w") as f:
            f.write(bins_text)
        args = ["@" + xf, "@" + bf]
    else:
        args = ["[" + x_text.strip().replace("\n", ";") + "]",
                "[" + bins_text.strip().replace("\n", ";") + "]"]
    return subprocess.run(tool + ["--hex"] + args, capture_output=True, text=True)


SPECIAL = [-0.0, 0.0, 5e-324, -2.5e-320, 1e-310, 2.2250738585072014e-308, 1e-300,
           1.7976931348623157e308, -1e308, 1e200, INF, -INF, NAN]


def samples(rng, n, kind):
    if kind == "uniform":
        return [rng.uniform(-1.0, 1.0) for _ in range(n)]
    if kind == "wide":  # magnitudes across the whole range, both signs
        return [rng.choice((-1.0, 1.0)) * 10.0 ** rng.uniform(-320, 307) for _ in range(n)]
    if kind == "special":
        v = [rng.uniform(-1e3, 1e3) for _ in range(n)]
        for j in rng.sample(range(n), min(n, 3)):
            v[j] = rng.choice(SPECIAL)
        return v
    if kind == "signed-zeros":
        return [rng.choice((-0.0, 0.0, 5e-324, -5e-324)) for _ in range(n)]
    raise ValueError(kind)


def bin_list(rng, n):
    bins = [1.0, 2.0, float(n), float(n + 1), 0.0, -1.0, -3.5, 1.5, 2.25, n / 2.0 + 1.0,
            1e6 + 0.5, 1e15, -1e300, 1e308, -0.0, 5e-324]
    bins += [rng.uniform(-3.0 * n, 3.0 * n) for _ in range(4)]
    bins += [float(rng.randint(1, n)) for _ in range(2)]
    return bins


def cases(rng):
    for n in (1, 2, 3, 7, 64, 1000):
        for complex_x in (False, True):
            for kind in ("uniform", "wide", "special", "signed-zeros"):
                xr = samples(rng, n, kind)
                xi = samples(rng, n, kind) if complex_x else None
                yield n, xr, xi, bin_list(rng, n)
    # Every short length and bin count, so that no blocking of samples or
    # bins in a faster kernel leaves a remainder untried.
    for n in (4, 5, 6, 8, 9, 15, 16, 17, 33):
        for k in (1, 2, 3, 4, 5, 7, 8, 9, 16, 17):
            complex_x = (n + k) % 2 == 1
            xr = samples(rng, n, "uniform")
            xi = samples(rng, n, "uniform") if complex_x else None
            yield n, xr, xi, [rng.uniform(-2.0 * n, 2.0 * n) for _ in range(k)]
    # Non-finite bins among finite ones.
    yield 5, samples(rng, 5, "uniform"), None, [1.0, INF, 2.0, NAN, -INF, 3.0]
    yield 5, samples(rng, 5, "uniform"), samples(rng, 5, "uniform"), [INF, 4.0, NAN]


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    tool = sys.argv[1:]
    rng = random.Random(20260212)
    failures = 0
    count = 0
    with tempfile.TemporaryDirectory() as tmp:
        for index, (n, xr, xi, bins) in enumerate(cases(rng)):
            column = index % 2 == 1  # alternate row and column signals
            x_text = matrix_text(xr, xi, column)
            bins_text = matrix_text(bins, None, False)
            name = "case%d" % index
            res = run_tool(tool, tmp, name, x_text, bins_text, as_files=n > 7 or index % 3 == 0)
            label = "%s: N=%d %s %s" % (name, n, "complex" if xi else "real",
                                        "column" if column else "row")
            if res.returncode != 0:
                print("%s: dftpick-run failed (%d): %s" % (label, res.returncode,
                                                           res.stderr.strip()))
                failures += 1
                continue
            k = len(bins)
            expected_size = "y: %dx%d complex double" % ((k, 1) if column and n > 1 else (1, k))
            if res.stderr.strip() != expected_size:
                print("%s: size line %r, expected %r" % (label, res.stderr.strip(), expected_size))
                failures += 1
            lines = res.stdout.splitlines()
            want = model(xr, xi, bins)
            if len(lines) != len(want):
                print("%s: %d lines, expected %d" % (label, len(lines), len(want)))
                failures += 1
                continue
            for b, line, (er, ei) in zip(bins, lines, want):
                count += 1
                gr, gi = (hex_value(p) for p in line.split())
                if not (same(gr, er) and same(gi, ei)):
                    failures += 1
                    print("%s bin %r: got %s, expected %s %s"
                          % (label, b, line, er.hex(), ei.hex()))
    print("%d bin values compared, %d mismatches" % (count, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

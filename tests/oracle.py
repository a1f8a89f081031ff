#!/usr/bin/env python3
"""Bit-for-bit check of the built module against an independent model.

Python floats are IEEE doubles and Python never fuses a multiply with an
add, so the recursion written out below, one rounded operation at a time in
the module's grouping, gives the exact bits the module must produce. The
module is run through dftpick-run --hex on a table of random and edge cases.

The sines and cosines are the C library's, not the module's arithmetic,
unless the module is built with its own (--portable-sines): then the model
takes the correctly rounded ones from mpmath, and the probe's must be the
same bits on every platform.
The model takes them from Python's math (this machine's C library) by
default, which checks that the module's platform gives the same bits as
this one; with --platform-sincos from the module's own platform, which
checks the recursion exactly where that C library differs.

Options after the tool go to every dftpick-run call (--interleaved: the
interleaved-storage module; --module PATH: another one).

With --cols the module is dftpickcols: each case is an N x M matrix whose
columns are the signals (a single row is one signal), compared column by
column with the model.

usage: oracle.py [--emulator=ARG]... [--sincos-probe=PROBE [--platform-sincos]]
                 [--portable-sines] [--cols] PATH/TO/dftpick-run [OPTION...]
       oracle.py --long-signal [--portable-sines] PATH/TO/long_signal
  --emulator ARG      run the tools under this command (one ARG per word),
                      e.g. qemu-aarch64 or wine for a cross build
  --sincos-probe      tests/sincos_probe.cpp built for the module's platform:
                      prints on how many angles its sines and cosines differ
                      from Python's
  --platform-sincos   and the model uses the probe's
  --portable-sines    the module's own sines: the model's are mpmath's,
                      correctly rounded, and the probe's must match them
"""
import argparse
import concurrent.futures
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

INF = float("inf")
NAN = float("nan")


def step_of(n):
    return (math.atan(1.0) * 8.0) / float(n)


def host_sin_cos(n, b):
    w = (b - 1.0) * step_of(n)
    # The C library gives NaN for an infinite angle; Python's math raises.
    if math.isinf(w) or math.isnan(w):
        return NAN, NAN
    return math.sin(w), math.cos(w)


def rounded_to_double(x):
    """The mpmath number x (exact to far more than 53 bits) to the nearest
    double, ties to even, by integer arithmetic (no subnormals arise)."""
    import mpmath
    if x == 0:
        return 0.0
    sign, man, exp, bc = x._mpf_
    if bc > 53:
        shift = bc - 53
        rest = man & ((1 << shift) - 1)
        man >>= shift
        exp += shift
        half = 1 << (shift - 1)
        if rest > half or (rest == half and man & 1):
            man += 1
    v = math.ldexp(float(man), exp)
    return -v if sign else v


def portable_sin_cos(n, b):
    """The correctly rounded sine and cosine of the bin's angle."""
    import mpmath
    w = (b - 1.0) * step_of(n)
    if math.isinf(w) or math.isnan(w):
        return NAN, NAN
    if w == 0.0:
        return w, 1.0
    with mpmath.workprec(400 + max(0, math.frexp(w)[1])):
        x = mpmath.mpf(w)
        return rounded_to_double(mpmath.sin(x)), rounded_to_double(mpmath.cos(x))


def portable_angle_pairs(rng, count):
    """(n, bin bits) of the kinds whose sines C libraries round differently:
    whole, quarter and random bins over many n, near multiples of n/4 (angles
    near multiples of pi/2) and far beyond n."""
    out = []
    for i in range(count):
        n = rng.randint(1, 1 << rng.randint(1, 24))
        kind = i % 5
        if kind == 0:
            b = float(rng.randint(-4 * n, 4 * n))
        elif kind == 1:
            b = rng.randint(-16 * n, 16 * n) / 4.0
        elif kind == 2:
            b = 1.0 + (n / 4.0) * rng.randint(-8, 8) + rng.choice((0.0, 1.0, -1.0))
        elif kind == 3:
            b = rng.uniform(-2.0 * n, 2.0 * n)
        else:
            b = float(rng.randint(1, 1 << 40)) * rng.choice((1.0, 0.25, 1e6))
        out.append((n, bits_of(b)))
    return out


def bits_of(v):
    return struct.unpack("<Q", struct.pack("<d", v))[0]


def from_bits(u):
    return struct.unpack("<d", struct.pack("<Q", u))[0]


def probe_sin_cos(emulator, probe, pairs):
    """{(n, bin bits): (sin, cos)} as the module's platform computes them.
    A step other than the model's is reported: it is not the C library's."""
    query = "".join("%d %016x\n" % (n, bits) for n, bits in pairs)
    res = subprocess.run(emulator + [probe], input=query, capture_output=True, text=True)
    lines = res.stdout.splitlines()
    if res.returncode != 0 or len(lines) != len(pairs):
        sys.exit("%s failed (%d, %d of %d lines): %s"
                 % (probe, res.returncode, len(lines), len(pairs), res.stderr.strip()))
    table = {}
    steps_differ = 0
    for (n, bits), line in zip(pairs, lines):
        step, s, c = (from_bits(int(field, 16)) for field in line.split())
        if not same(step, step_of(n)):
            steps_differ += 1
        table[(n, bits)] = (s, c)
    if steps_differ:
        print("%d steps differ from the model's" % steps_differ)
    return table, steps_differ


def model(xr, xi, bins, sin_cos=host_sin_cos):
    """y[k] for every bin; xi is None for a real signal."""
    n = len(xr)
    out = []
    for b in bins:
        s, c = sin_cos(n, b)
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


ONE_NAN = 0x7FF8000000000000  # the NaN every NaN result is written as


def hex_value(s):
    """A --hex part: a hex float, inf, -inf, nan, -nan or nan(0xFRACTION)."""
    if "nan(" in s:
        sign = 1 << 63 if s.startswith("-") else 0
        return from_bits(sign | 0x7FF0000000000000 | int(s[s.index("(") + 1:-1], 16))
    return float.fromhex(s)  # handles inf, -inf, nan, -nan too


def same_result(got, want):
    """Bit for bit; a NaN result only as the one NaN, whichever NaN the model made."""
    if math.isnan(want):
        return bits_of(got) == ONE_NAN
    return bits_of(got) == bits_of(want)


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
    # dftpick-run names every failure of its own. A failure that prints
    # nothing at all is the emulator's (wine, under load, now and then ends
    # a program at its start with status 1 and no output): run it again.
    for attempt in range(3):
        res = subprocess.run(tool + ["--hex"] + args, capture_output=True, text=True)
        if res.returncode == 0 or res.stderr.strip() or res.stdout.strip():
            break
    return res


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


def matrix_cases(rng):
    """(rows, columns, X's columns as [(xr, xi)], bins) for dftpickcols."""
    shapes = [(1, 5), (5, 1), (2, 3), (3, 4), (7, 9), (8, 2), (64, 13), (205, 20), (1000, 3)]
    counts = [1, 2, 3, 4, 5, 8, 9, 16, 17, 23]
    for index, (n, m) in enumerate(shapes):
        for kind in ("uniform", "special", "signed-zeros"):
            complex_x = (index + len(kind)) % 2 == 1
            k = counts[(index * 3 + len(kind)) % len(counts)]
            signals = [(samples(rng, n, kind), samples(rng, n, kind) if complex_x else None)
                       for _ in range(m)]
            bins = bin_list(rng, n)[:k] if k <= 22 else bin_list(rng, n) + [2.5]
            yield n, m, signals, bins


def matrix_rows_text(n, m, signals):
    """An n x m matrix, one row per line, in the tool's syntax."""
    lines = []
    for j in range(n):
        lines.append(" ".join(element(xr[j], None if xi is None else xi[j])
                              for xr, xi in signals))
    return "\n".join(lines) + "\n"


def main_cols(tool, sin_cos):
    rng = random.Random(20261225)
    all_cases = list(matrix_cases(rng))
    failures = 0
    count = 0

    def run_case(index):
        n, m, signals, bins = all_cases[index]
        return run_tool(tool, tmp, "cols%d" % index, matrix_rows_text(n, m, signals),
                        matrix_text(bins, None, False), as_files=True)

    workers = min(4, os.cpu_count() or 1)
    with tempfile.TemporaryDirectory() as tmp, \
            concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = pool.map(run_case, range(len(all_cases)))
        for index, ((n, m, signals, bins), res) in enumerate(zip(all_cases, results)):
            complex_x = signals[0][1] is not None
            label = "cols%d: %dx%d %s" % (index, n, m, "complex" if complex_x else "real")
            if res.returncode != 0:
                print("%s: dftpick-run failed (%d): %s" % (label, res.returncode,
                                                           res.stderr.strip()))
                failures += 1
                continue
            k = len(bins)
            if n == 1:  # a row is one signal of m samples
                columns = [([xr[0] for xr, _ in signals],
                            [xi[0] for _, xi in signals] if complex_x else None)]
                size = (1, k)
            else:
                columns = signals
                size = (k, m)
            expected_size = "y: %dx%d complex double" % size
            if res.stderr.strip() != expected_size:
                print("%s: size line %r, expected %r" % (label, res.stderr.strip(), expected_size))
                failures += 1
            lines = res.stdout.splitlines()
            want = [v for xr, xi in columns for v in model(xr, xi, bins, sin_cos)]
            if len(lines) != len(want):
                print("%s: %d lines, expected %d" % (label, len(lines), len(want)))
                failures += 1
                continue
            for i, (line, (er, ei)) in enumerate(zip(lines, want)):
                count += 1
                gr, gi = (hex_value(p) for p in line.split())
                if not (same_result(gr, er) and same_result(gi, ei)):
                    failures += 1
                    print("%s signal %d bin %r: got %s, expected %s %s"
                          % (label, i // k, bins[i % k], line, er.hex(), ei.hex()))
    print("%d values of dftpickcols compared, %d mismatches" % (count, failures))
    return 1 if failures else 0


def long_signal(program, sin_cos=host_sin_cos):
    """Checks tests/long_signal.cpp's one bin of 2^32 zeros and three samples:
    through the zeros the states stay +0, so three steps from zero states
    give every bit; and the checks came as often as the plan's chunks."""
    res = subprocess.run(program, capture_output=True, text=True)
    if res.returncode != 0:
        print("long_signal failed (%d): %s" % (res.returncode, res.stderr.strip()))
        return 1
    n, bin_bits, re_bits, im_bits, checks, chunk = res.stdout.split()
    n, checks, chunk = int(n), int(checks), int(chunk)
    b = from_bits(int(bin_bits, 16))
    s, c = sin_cos(n, b)
    a = c + c
    r1 = r2 = i1 = i2 = 0.0
    for xr, xi in ((1.0, -1.0), (2.0, 0.5), (3.0, 4.0)):
        tr = ((a * r1) - r2) + xr
        ti = ((a * i1) - i2) + xi
        r2, r1 = r1, tr
        i2, i1 = i1, ti
    want = (((c * r1) - (s * i1)) - r2, ((c * i1) + (s * r1)) - i2)
    got = (from_bits(int(re_bits, 16)), from_bits(int(im_bits, 16)))
    failures = 0
    if n != 2**32 + 3:
        print("long_signal: n = %d, expected 2^32 + 3" % n)
        failures += 1
    if not (same(got[0], want[0]) and same(got[1], want[1])):
        print("long_signal: got %s %s, expected %s %s"
              % (got[0].hex(), got[1].hex(), want[0].hex(), want[1].hex()))
        failures += 1
    # One check before the bin and one after each whole chunk but the last.
    expected_checks = 1 + (n - 2) // chunk
    if checks != expected_checks:
        print("long_signal: %d checks, expected %d (chunks of %d)"
              % (checks, expected_checks, chunk))
        failures += 1
    print("long_signal: N = 2^32 + 3, bin %r: %s %s, %d checks: %s"
          % (b, got[0].hex(), got[1].hex(), checks, "right" if not failures else "WRONG"))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--long-signal":
        return long_signal(sys.argv[2])
    if len(sys.argv) == 4 and sys.argv[1:3] == ["--long-signal", "--portable-sines"]:
        return long_signal(sys.argv[3], portable_sin_cos)
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--sincos-probe")
    parser.add_argument("--platform-sincos", action="store_true")
    parser.add_argument("--portable-sines", action="store_true")
    parser.add_argument("--cols", action="store_true")
    parser.add_argument("tool", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if not args.tool:
        parser.error("no tool")
    emulator = args.emulator
    tool = emulator + args.tool
    if args.cols:
        sin_cos = portable_sin_cos if args.portable_sines else host_sin_cos
        if args.sincos_probe and args.platform_sincos and not args.portable_sines:
            # Each signal's own length: a row (n == 1) is one signal of m.
            pairs = sorted({(m if n == 1 else n, bits_of(b)) for n, m, signals, bins in
                            matrix_cases(random.Random(20261225)) for b in bins})
            table, failures = probe_sin_cos(emulator, args.sincos_probe, pairs)
            if failures:
                return 1
            sin_cos = lambda n, b: table[(n, bits_of(b))]
        return main_cols(tool, sin_cos)
    rng = random.Random(20260212)
    all_cases = list(cases(rng))
    failures = 0
    count = 0
    sin_cos = host_sin_cos
    if args.portable_sines:
        sin_cos = portable_sin_cos
    if args.sincos_probe:
        pairs = sorted({(n, bits_of(b)) for n, xr, xi, bins in all_cases for b in bins})
        table, failures = probe_sin_cos(emulator, args.sincos_probe, pairs)
        if args.portable_sines:
            # and the probe's sines on many more angles of the module's kinds
            extra = sorted(set(portable_angle_pairs(random.Random(20261225), 20000)) - set(pairs))
            more, more_failures = probe_sin_cos(emulator, args.sincos_probe, extra)
            table.update(more)
            failures += more_failures
            pairs = pairs + extra
            differ = sum(1 for n, bits in pairs
                         if not all(same(p, q) for p, q in
                                    zip(table[(n, bits)], portable_sin_cos(n, from_bits(bits)))))
            print("portable sines: %d of %d angles differ from the correctly rounded ones"
                  % (differ, len(pairs)))
            failures += differ
        elif args.platform_sincos:
            sin_cos = lambda n, b: table[(n, bits_of(b))]
        # Distinct angles whose sine or cosine differs from the host's.
        angles = {}
        for n, bits in pairs:
            w = (from_bits(bits) - 1.0) * step_of(n)
            if not math.isnan(w):
                here = table[(n, bits)]
                there = host_sin_cos(n, from_bits(bits))
                angles[bits_of(w)] = not (same(here[0], there[0]) and same(here[1], there[1]))
        print("sine or cosine differs from the host's on %d of %d angles"
              % (sum(angles.values()), len(angles)))
    def run_case(index):
        n, xr, xi, bins = all_cases[index]
        column = index % 2 == 1  # alternate row and column signals
        return run_tool(tool, tmp, "case%d" % index, matrix_text(xr, xi, column),
                        matrix_text(bins, None, False), as_files=n > 7 or index % 3 == 0)

    # The calls run a few at a time (under an emulator each takes a while);
    # their results are checked in order.
    workers = min(4, os.cpu_count() or 1)
    with tempfile.TemporaryDirectory() as tmp, \
            concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = pool.map(run_case, range(len(all_cases)))
        for index, ((n, xr, xi, bins), res) in enumerate(zip(all_cases, results)):
            column = index % 2 == 1
            name = "case%d" % index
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
            want = model(xr, xi, bins, sin_cos)
            if len(lines) != len(want):
                print("%s: %d lines, expected %d" % (label, len(lines), len(want)))
                failures += 1
                continue
            for b, line, (er, ei) in zip(bins, lines, want):
                count += 1
                gr, gi = (hex_value(p) for p in line.split())
                if not (same_result(gr, er) and same_result(gi, ei)):
                    failures += 1
                    print("%s bin %r: got %s, expected %s %s"
                          % (label, b, line, er.hex(), ei.hex()))
    print("%d bin values compared, %d mismatches" % (count, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

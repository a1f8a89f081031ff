#!/usr/bin/env python3
"""Turns one run of the accuracy measurement (bench/accuracy.cpp's lines)
into docs/accuracy.md and a gnuplot script for docs/accuracy.png.

usage: accuracy_report.py RUN.tsv OUT.md OUT.gp PNG "ABOUT THE RUN"
"""
import collections
import math
import statistics
import sys

REGIONS = [("zero", "bins near 0"), ("half", "bins near N/2"), ("random", "random bins")]


def read(path):
    errors = collections.defaultdict(list)  # (n, region) -> [error]
    fft = collections.defaultdict(list)     # n -> [(worst, rms)]
    checks, far, huge = [], [], []
    for line in open(path):
        f = line.rstrip("\n").split("\t")
        if f[0] == "error":
            errors[(int(f[1]), f[3])].append(float(f[5]))
        elif f[0] == "fft":
            fft[int(f[1])].append((float(f[3]), float(f[4])))
        elif f[0] == "check":
            checks.append((int(f[1]), float(f[2])))
        elif f[0] == "far":
            far.append((int(f[1]), int(f[2]), float(f[3]), float(f[4])))
        elif f[0] == "huge":
            huge.append((int(f[1]), f[2], int(f[3]), f[4], f[5], f[6], f[7]))
    return errors, fft, checks, far, huge


def slope(points):
    """Least-squares exponent p of err ~ N^p."""
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(e) for _, e in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def complex_text(re, im):
    """'a + bi' with NaN and Inf spelled as a host prints them."""
    def num(v):
        v = float(v)
        return "NaN" if math.isnan(v) else "Inf" if math.isinf(v) else f"{v:.4g}"
    # A NaN's sign means nothing (the module writes the one positive NaN).
    sign = "-" if im.startswith("-") and not math.isnan(float(im)) else "+"
    return f"{num(re)} {sign} {num(im.lstrip('-'))}i"


def power(n):
    return f"2^{n.bit_length() - 1}"


def main(tsv, md_path, gp_path, png_path, about):
    errors, fft, checks, far, huge = read(tsv)
    ns = sorted(fft)
    worst = {(n, r): max(errors[(n, r)]) for n in ns for r, _ in REGIONS}
    median_random = {n: statistics.median(errors[(n, "random")]) for n in ns}
    fft_worst = {n: max(w for w, _ in fft[n]) for n in ns}
    fft_rms = {n: max(r for _, r in fft[n]) for n in ns}
    fit_from = [n for n in ns if n >= 4096]
    fits = {r: slope([(n, worst[(n, r)]) for n in fit_from]) for r, _ in REGIONS}
    fits["median"] = slope([(n, median_random[n]) for n in fit_from])
    fits["fft"] = slope([(n, fft_worst[n]) for n in fit_from])

    out = ["# Accuracy of the bin evaluation\n"]
    out.append(f"One run of `scripts/accuracy` ({about}).\n")
    out.append(
        "Each figure is |y − X| / RMS, the error of one bin divided by the RMS of the whole "
        "spectrum (√(Σ|X(k)|²/N), which is √(Σx²) by Parseval), the worst of 3 random real "
        "signals (samples uniform in [−1, 1)). X is the exact DFT, computed in binary128 "
        "(`__float128`): a radix-2 FFT whose twiddle factors are `sinq`/`cosq` of the exact "
        "index k·n mod N, so no angle accumulates. Checked against direct binary128 sums at five "
        "bins of each length up to 2^16, it agrees to "
        f"{max(e for _, e in checks):.1e} of the RMS at worst: its own error is far below "
        "anything measured here.\n")
    out.append(
        "The module's values come from the core library itself (`evalBinsReal`, the same bits "
        "as the module in any host). *Near 0* are the whole-number bins 1–4 and N−2…N "
        "(frequency indices 0–3 and N−3…N−1), *near N/2* the seven bins around N/2 + 1, "
        f"*random* {len(errors[(ns[0], 'random')]) // 3} bins per signal drawn uniformly from 1…N "
        f"(the worst and the median of all {len(errors[(ns[0], 'random')])}). *fft* is FFTW's r2c transform (`FFTW_ESTIMATE`, the library "
        "behind GNU Octave's `fft`), over every bin: the worst bin, and the RMS of the errors "
        "over all N bins.\n")
    out.append("| N | near 0 | near N/2 | random, worst | random, median | fft, worst bin | fft, RMS over bins |")
    out.append("|---:|---:|---:|---:|---:|---:|---:|")
    for n in ns:
        out.append(f"| {power(n)} | {worst[(n, 'zero')]:.1e} | {worst[(n, 'half')]:.1e} "
                   f"| {worst[(n, 'random')]:.1e} | {median_random[n]:.1e} "
                   f"| {fft_worst[n]:.1e} | {fft_rms[n]:.1e} |")
    out.append("")
    out.append(
        f"Fitted over N ≥ 2^12, the error grows as N^{fits['zero']:.1f} near 0, "
        f"N^{fits['half']:.1f} near N/2, N^{fits['random']:.1f} for the worst random bin and "
        f"N^{fits['median']:.1f} for the median one; fft's as N^{fits['fft']:.2f}. The recursion "
        "carries rounding errors along the whole signal, and near frequency 0 and N/2, where "
        "its coefficient 2·cos w is close to ±2, it amplifies them by about N more; a bin "
        "between the two fares the better the farther it is from both.\n")

    if far:
        n, k = far[0][0], far[0][1]
        out.append("## Bin numbers far beyond N\n")
        out.append(
            f"Bins are used as given, not reduced: bin {k + 1} + m·N is X({k}) again, but "
            "the angle (b − 1)·2π/N grows with b and keeps only a double's relative precision, "
            f"so the error grows with b. N = {power(n)}, one of the signals above:\n")
        out.append("| m | bin | error / RMS |")
        out.append("|---:|---:|---:|")
        for _, _, m, e in far:
            out.append(f"| {m:.0f} | {k + 1 + m * n:.0f} | {e:.1e} |")
        out.append("")
        out.append("Reduce such bins first: `bins = mod(bins - 1, N) + 1` is exact in "
                   "double arithmetic for whole-number bins.\n")

    if huge:
        n, scale = huge[0][0], huge[0][1]
        out.append("## Huge samples\n")
        out.append(
            "Near frequency 0 the recursion's state is a running sum of running sums and grows "
            "to about N²·max|x|, which can leave the double range while the transform itself "
            f"does not. N = {power(n)}, samples uniform in [0, {scale}):\n")
        out.append("| frequency index | dftpick | fft |")
        out.append("|---:|---|---|")
        for _, _, k, yr, yi, fr, fi in huge:
            out.append(f"| {k} | {complex_text(yr, yi)} | {complex_text(fr, fi)} |")
        out.append("")

    with open(md_path, "w") as f:
        f.write("\n".join(out))

    dat = gp_path + ".dat"
    with open(dat, "w") as f:
        for n in ns:
            f.write(f"{n} {worst[(n, 'zero')]} {worst[(n, 'half')]} {worst[(n, 'random')]} "
                    f"{median_random[n]} {fft_worst[n]}\n")
    n0 = 4096
    a2 = worst[(n0, "zero")] / n0 ** 2
    a1 = median_random[n0] / n0
    gp = f"""set terminal pngcairo size 900,560 font 'sans,10'
set output '{png_path}'
set title 'Error of one bin / RMS of the spectrum, 3 random real signals of N samples'
set logscale x 2
set logscale y
set format x '2^{{%L}}'
set format y '10^{{%L}}'
set xrange [{ns[0] / 1.3}:{ns[-1] * 1.3}]
set grid
set key top left
set xlabel 'signal length N'
set ylabel 'error / RMS'
plot '{dat}' using 1:2 with linespoints lw 2 pt 7 title 'dftpick, bins near 0', \\
     '' using 1:3 with linespoints lw 2 pt 5 title 'dftpick, bins near N/2', \\
     '' using 1:4 with linespoints lw 2 pt 9 title 'dftpick, random bins (worst)', \\
     '' using 1:5 with linespoints lw 2 pt 8 title 'dftpick, random bins (median)', \\
     '' using 1:6 with linespoints lw 2 pt 13 lc rgb 'black' title 'fft (FFTW), worst bin', \\
     {a2!r}*x**2 with lines dt 2 lc rgb 'gray40' title '∝ N²', \\
     {a1!r}*x with lines dt 3 lc rgb 'gray40' title '∝ N'
"""
    with open(gp_path, "w") as f:
        f.write(gp)


if __name__ == "__main__":
    main(*sys.argv[1:6])

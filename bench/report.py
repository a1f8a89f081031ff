#!/usr/bin/env python3
"""Turns one benchmark run (Google Benchmark JSON, medians of repetitions)
into a markdown table of times and ratios, and a gnuplot data file and
script for the plot of the ratios.

usage: report.py RUN.json OUT.md OUT_DIR_FOR_PLOT PNG
"""
import json
import os
import sys


def medians(run):
    """{(signal, method, n, k): cpu ns per call} from the median aggregates."""
    times = {}
    for b in run["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            continue
        signal, method, n, k = b["run_name"].split("/")
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        times[(signal, method, int(n), int(k))] = b["cpu_time"] * scale
    return times


def main(json_path, md_path, plot_dir, png_path):
    with open(json_path) as f:
        run = json.load(f)
    t = medians(run)
    ctx = run["context"]
    cases = sorted({(s, n, k) for (s, _, n, k) in t}, key=lambda c: (c[0] != "real", c[1], c[2]))

    def ratio(a, b, key):
        sa, sb = (key[0], a) + key[1:], (key[0], b) + key[1:]
        return t[sa] / t[sb] if sa in t and sb in t else None

    def fmt(v, digits=3):
        return "—" if v is None else f"{v:.{digits}g}"

    out = []
    out.append("# Speed of the bin evaluation\n")
    out.append(f"One run of `scripts/bench` ({ctx.get('date', '?')}), on {ctx.get('host_name', '?')}: "
               f"{ctx.get('num_cpus', '?')} CPUs at {ctx.get('mhz_per_cpu', '?')} MHz, "
               f"load average {', '.join(f'{x:.2f}' for x in ctx.get('load_avg', []))} at the start. "
               f"Kernel chosen: **{ctx.get('dftpick_kernel', '?')}**; compiler {ctx.get('compiler', '?')}.\n")
    out.append("Times are medians over the repetitions of CPU time per call, divided by N·K "
               "(ns per sample-bin). *vs scalar* is the plain scalar recursion's time over the "
               "kernel's; *vs FFTW* is FFTW's time (one thread, an `FFTW_ESTIMATE` plan made "
               "beforehand, the whole spectrum — r2c for a real signal, c2c of an interleaved "
               "copy made beforehand for a complex one — then the bins picked out) over the "
               "kernel's. Above 1, the kernel is faster.\n")
    out.append("| signal | N | K | scalar | kernel | FFTW | vs scalar | vs FFTW |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|")
    for (s, n, k) in cases:
        per = lambda m: t.get((s, m, n, k), None)
        ns = lambda m: None if per(m) is None else per(m) / (n * k)
        out.append(f"| {s} | {n} | {k} | {fmt(ns('scalar'))} | {fmt(ns('kernel'))} | {fmt(ns('fftw'))} "
                   f"| {fmt(ratio('scalar', 'kernel', (s, n, k)))} | {fmt(ratio('fftw', 'kernel', (s, n, k)))} |")

    out.append("\n## Targets\n")
    out.append("| target | measured | met |")
    out.append("|---|---:|:---:|")

    def target(name, value, ok):
        out.append(f"| {name} | {value} | {'yes' if ok else 'NO'} |")

    r = ratio("scalar", "kernel", ("real", 65536, 280))
    if r is not None:
        target("real, N = 65536, K = 280: ≥ 25× the scalar loop", f"{r:.1f}×", r >= 25)
    r = ratio("scalar", "kernel", ("complex", 65536, 140))
    if r is not None:
        target("complex, N = 65536, K = 140: ≥ 12× the scalar loop", f"{r:.1f}×", r >= 12)
    for s in ("real", "complex"):
        for n in sorted({n for (s2, n, k) in cases if s2 == s and k == 1}):
            r = ratio("kernel", "scalar", (s, n, 1))
            if r is not None:
                target(f"{s}, N = {n}, one bin: within 3% of the scalar loop",
                       f"{100 * (r - 1):+.1f}%", r <= 1.03)
    for s in ("real", "complex"):
        r = ratio("fftw", "kernel", (s, 1 << 20, 28))
        if r is not None:
            target(f"{s}, N = 2^20, K = 28: faster than FFTW", f"{r:.2f}× FFTW's speed", r > 1)
    for s in ("real", "complex"):
        r = ratio("scalar", "kernel", (s, 64, 20000))
        if r is not None:
            target(f"{s}, N = 64, K = 20000: ≥ 4× the scalar loop", f"{r:.1f}×", r >= 4)
    out.append(f"\n![Speed-up of the kernel over the scalar loop and over FFTW]({os.path.basename(png_path)})\n")
    with open(md_path, "w") as f:
        f.write("\n".join(out))

    # Plot data: one block per (signal, K) over N.
    # The bin counts measured at more than one length make the lines.
    grid_k = sorted({k for (s, n, k) in cases
                     if len({n2 for (s2, n2, k2) in cases if s2 == s and k2 == k}) > 1})
    blocks = []
    with open(os.path.join(plot_dir, "bench.dat"), "w") as f:
        for s in ("real", "complex"):
            for k in grid_k:
                rows = [(n, ratio("scalar", "kernel", (s, n, k)), ratio("fftw", "kernel", (s, n, k)))
                        for (s2, n, k2) in cases if s2 == s and k2 == k]
                rows = [r for r in rows if r[1] is not None and r[2] is not None]
                if not rows:
                    continue
                f.write(f"# {s} K={k}\n")
                for n, a, b in rows:
                    f.write(f"{n} {a:.4g} {b:.4g}\n")
                f.write("\n\n")
                blocks.append((s, k))
    colors = ["#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02"]

    def plots(column):
        items = []
        for i, (s, k) in enumerate(blocks):
            color = colors[grid_k.index(k) % len(colors)]
            point = (7, 5, 9, 11, 13, 3)[grid_k.index(k) % 6]  # lines that coincide stay visible
            dash = 1 if s == "real" else 2
            items.append(f"dat index {i} using 1:{column} with linespoints lw 2 pt {point} ps 1.3 dt {dash} "
                         f"lc rgb '{color}' title '{s}, K = {k}'")
        return ", \\\n     ".join(items)

    lengths = sorted({n for (s, n, k) in cases})
    xtics = ", ".join(f"'{n}' {n}" if n < 1 << 20 or n & (n - 1) else f"'2^{{{n.bit_length() - 1}}}' {n}"
                      for n in lengths)
    gp = f"""set terminal pngcairo size 1200,500 font 'sans,10'
set output '{png_path}'
dat = '{os.path.join(plot_dir, "bench.dat")}'
set multiplot layout 1,2 title 'dftpick: lane kernel ({ctx.get("dftpick_kernel", "?")}), medians of one run'
set logscale x 2
set xtics ({xtics})
set logscale y
set grid
set key top left
set xlabel 'signal length N'
set ylabel 'times faster than the scalar loop'
set title 'kernel vs the plain scalar recursion'
plot {plots(2)}
set ylabel 'times faster than FFTW (whole spectrum, then pick)'
set title 'kernel vs FFTW (ESTIMATE plan)'
set key top left
plot {plots(3)}, 1 with lines lc rgb 'black' dt 3 notitle
unset multiplot
"""
    with open(os.path.join(plot_dir, "bench.gp"), "w") as f:
        f.write(gp)


if __name__ == "__main__":
    main(*sys.argv[1:5])

#!/usr/bin/env python3
"""Turns one benchmark run (Google Benchmark JSON, medians of repetitions)
into a markdown table of times and ratios, and a gnuplot data file and
script for the plot of the ratios; with a second run of the layout cases
beside memory-heavy processes, a table of the layouts in both runs. Each
run is labelled with the load average at its start, whatever it was: the
machine may be busy with other work, and no run is called idle.

usage: report.py RUN.json OUT.md OUT_DIR_FOR_PLOT PNG [LOAD_RUN.json]
"""
import json
import os
import sys


def parse(run):
    """({(signal, method, n, k): median cpu ns per call},
        {same key: fastest repetition's cpu ns per call}, repetitions)."""
    medians, fastest, repetitions = {}, {}, 0
    for b in run["benchmarks"]:
        if b.get("error_occurred"):
            continue
        signal, method, n, k = b["run_name"].split("/")
        key = (signal, method, int(n), int(k))
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        time = b["cpu_time"] * scale
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[key] = time
            elif b.get("aggregate_name") == "min":  # from compact()
                fastest[key] = time
                repetitions = max(repetitions, b.get("repetitions", 1))
        else:
            fastest[key] = min(time, fastest.get(key, time))
            repetitions = max(repetitions, b.get("repetitions", 1))
        if b.get("run_type") != "aggregate" and key not in medians and b.get("repetitions", 1) == 1:
            medians[key] = time
    return medians, fastest, repetitions


def compact(path):
    """Rewrites a run with the aggregates only, plus each case's fastest
    repetition as a "min" aggregate: all that this report reads."""
    with open(path) as f:
        run = json.load(f)
    kept, fastest = [], {}
    for b in run["benchmarks"]:
        if b.get("run_type") == "aggregate":
            kept.append(b)
        elif not b.get("error_occurred"):
            best = fastest.get(b["run_name"])
            if best is None or b["cpu_time"] < best["cpu_time"]:
                fastest[b["run_name"]] = b
    for name, b in fastest.items():
        b = dict(b, run_type="aggregate", aggregate_name="min",
                 name=name + "_min")
        kept.append(b)
    run["benchmarks"] = kept
    with open(path, "w") as f:
        json.dump(run, f, indent=1)


def main(json_path, md_path, plot_dir, png_path, load_path=None):
    compact(json_path)
    if load_path:
        compact(load_path)
    with open(json_path) as f:
        run = json.load(f)
    t, fastest, repetitions = parse(run)
    ctx = run["context"]
    grid = {m for (_, m, _, _) in t if m in ("scalar", "kernel", "fftw")}
    cases = sorted({(s, n, k) for (s, m, n, k) in t if m in grid},
                   key=lambda c: (c[0] != "real", c[1], c[2]))

    def ratio(a, b, key):
        sa, sb = (key[0], a) + key[1:], (key[0], b) + key[1:]
        return t[sa] / t[sb] if sa in t and sb in t else None

    def fmt(v, digits=3):
        return "—" if v is None else f"{v:.{digits}g}"

    out = []
    out.append("# Speed of the bin evaluation\n")
    out.append(f"One run of `scripts/bench` ({ctx.get('date', '?')}), on {ctx.get('host_name', '?')}: "
               f"{ctx.get('cpu_model', '?')}, {ctx.get('num_cpus', '?')} CPUs at "
               f"{ctx.get('mhz_per_cpu', '?')} MHz (as reported), "
               f"load average {', '.join(f'{x:.2f}' for x in ctx.get('load_avg', []))} at the start. "
               f"Kernel chosen: **{ctx.get('dftpick_kernel', '?')}**; compiler {ctx.get('compiler', '?')}. "
               f"**{repetitions} repetitions** of every case, all cases interleaved in random order.\n")
    out.append("Times are medians over the repetitions of CPU time per call, divided by N·K: "
               "**ns per sample-bin**. *vs scalar* is the plain scalar recursion's time over the "
               "kernel's; *vs FFTW* is FFTW's time (one thread, an `FFTW_ESTIMATE` plan made "
               "beforehand, the whole spectrum — r2c for a real signal, c2c of an interleaved "
               "copy made beforehand for a complex one — then the bins picked out) over the "
               "kernel's. Above 1, the kernel is faster.\n")
    out.append("| signal | N | K | scalar (ns) | kernel (ns) | FFTW (ns) | vs scalar (×) | vs FFTW (×) |")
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
        target("real, N = 65536, K = 280: ≥ 31× the scalar loop", f"{r:.1f}×", r >= 31)
    r = ratio("scalar", "kernel", ("complex", 65536, 140))
    if r is not None:
        target("complex, N = 65536, K = 140: ≥ 15.5× the scalar loop", f"{r:.1f}×", r >= 15.5)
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
    for s in ("real", "complex"):
        r = ratio("layout-registers7", "kernel", (s, 64, 20000))
        if r is not None:
            target(f"{s}, N = 64, K = 20000: not slower than 7-vector blocks only",
                   f"{100 * (1 / r - 1):+.1f}%", r >= 0.97)

    # Where the whole spectrum is cheaper: the smallest K of the grid, per N.
    out.append("\n## Where FFTW is faster\n")
    out.append("The smallest bin count of the grid at which FFTW's whole spectrum takes less "
               "time than the kernel, per signal length (— : the kernel is faster at every K "
               "measured).\n")
    out.append("| signal | " + " | ".join(f"N = {n}" for n in sorted({n for (_, n, _) in cases})) + " |")
    out.append("|---|" + "---:|" * len({n for (_, n, _) in cases}))
    for s in ("real", "complex"):
        cells = []
        for n in sorted({n for (_, n, _) in cases}):
            ks = sorted(k for (s2, n2, k) in cases if s2 == s and n2 == n)
            first = next((k for k in ks if (ratio("fftw", "kernel", (s, n, k)) or 2) < 1), None)
            cells.append("—" if first is None else f"K ≥ {first}")
        out.append(f"| {s} | " + " | ".join(cells) + " |")

    layout_section(out, t, fastest, load_path, ctx)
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

    # Real and complex at the same K often coincide: filled points and solid
    # lines for real, open points and dashes for complex, and the complex
    # points shifted a little to the right.
    def plots(column):
        items = []
        for i, (s, k) in enumerate(blocks):
            j = grid_k.index(k)
            color = colors[j % len(colors)]
            filled, hollow = (7, 5, 9, 11, 13), (6, 4, 8, 10, 12)
            point = (filled if s == "real" else hollow)[j % 5]
            dash = 1 if s == "real" else 2
            x = "1" if s == "real" else "($1*1.07)"
            items.append(f"dat index {i} using {x}:{column} with linespoints lw 2 pt {point} ps 1.4 dt {dash} "
                         f"lc rgb '{color}' title '{s}, K = {k}'")
        return ", \\\n     ".join(items)

    lengths = sorted({n for (s, n, k) in cases})
    xtics = ", ".join(f"'{n}' {n}" if n < 1 << 20 or n & (n - 1) else f"'2^{{{n.bit_length() - 1}}}' {n}"
                      for n in lengths)
    gp = f"""set terminal pngcairo size 1200,500 font 'sans,10'
set output '{png_path}'
dat = '{os.path.join(plot_dir, "bench.dat")}'
set multiplot layout 1,2 title 'dftpick: lane kernel ({ctx.get("dftpick_kernel", "?")}), {ctx.get("cpu_model", "?")}, medians of {repetitions} repetitions'
set logscale x 2
set xtics ({xtics})
set logscale y
set grid
set key bottom right maxrows 4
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


def load_text(ctx):
    """The load average a run's context recorded, on its CPU count."""
    return (f"load average {', '.join(f'{x:.2f}' for x in ctx.get('load_avg', []))} "
            f"on {ctx.get('num_cpus', '?')} CPUs")


def layout_section(out, t, fastest, load_path, ctx):
    """The wide-block layouts in this run and in the one beside memory load,
    each with the load average at its start."""
    layouts = sorted({m for (_, m, _, _) in t if m.startswith("layout-")})
    if not layouts:
        return
    lt, lfast, lreps, lctx = {}, {}, 0, {}
    if load_path:
        with open(load_path) as f:
            load_run = json.load(f)
        lt, lfast, lreps = parse(load_run)
        lctx = load_run["context"]
    order = ["layout-registers7", "layout-twosamples12", "layout-l1slots14", "layout-plan"]
    layouts.sort(key=lambda m: order.index(m) if m in order else len(order))
    out.append("\n## Layouts of a wide block\n")
    out.append("The AVX2 kernel compiled with each way of keeping a block's state "
               "(`LaneLayout`, core/block_plan.h): *registers7*, at most 7 vectors, both states in "
               "registers (the kernel before wide blocks); *twosamples12*, up to 12 vectors with "
               "s2 in an L1 slot, each vector taking two samples in turn; "
               "*l1slots14*, up to 14 vectors with s2 in an L1 slot written every step; "
               "*plan*, the module's kernel: as few passes as 14-vector blocks allow, "
               "two samples per vector up to 12 vectors, a slot per step above. "
               "ns per sample-bin, median / fastest repetition; *vs registers7* compares medians "
               "(below 1: faster).")
    out.append(f"*First run*: the run of the tables above ({load_text(ctx)} at its start).")
    if load_path:
        out.append(f"*Beside memory load*: a second run ({lreps} repetitions, "
                   f"{lctx.get('date', '?')}, {lctx.get('cpu_model', '?')}, "
                   f"{load_text(lctx)} at its start) beside "
                   f"{lctx.get('memory_load_processes', '?')} "
                   "processes streaming over 512 MiB buffers each (`bench/memory_load.c`) "
                   "on the other cores.\n")
    else:
        out.append("")
    out.append("| signal | N | K | layout | first run (ns) | vs registers7 "
               "| beside memory load (ns) | vs registers7 |")
    out.append("|---|---:|---:|---|---:|---:|---:|---:|")
    cases = sorted({(s, n, k) for (s, m, n, k) in t if m.startswith("layout-")},
                   key=lambda c: (c[0] != "real", -c[1], c[2]))

    def cell(times, fast, key, base):
        if key not in times:
            return "—", "—"
        per = key[2] * key[3]
        text = f"{times[key] / per:.4f} / {fast.get(key, times[key]) / per:.4f}"
        rel = f"{times[key] / times[base]:.3f}" if base in times else "—"
        return text, rel

    for (s, n, k) in cases:
        for m in layouts:
            key, base = (s, m, n, k), (s, "layout-registers7", n, k)
            first, first_rel = cell(t, fastest, key, base)
            loaded, loaded_rel = cell(lt, lfast, key, base)
            out.append(f"| {s} | {n} | {k} | {m[len('layout-'):]} | {first} | {first_rel} "
                       f"| {loaded} | {loaded_rel} |")


if __name__ == "__main__":
    main(*sys.argv[1:6])

#!/usr/bin/env python3
"""The measured figures that stand in more than one file, kept equal to
their one source.

The accuracy table of README.md and of the help (gateway/dftpick.m, which
must stand on its own) are made from the table of docs/accuracy.md, which
scripts/accuracy writes; each copy stands between two marker lines. The
ratios to Octave's fft that README.md quotes must be those of
docs/bench-octave.md, which scripts/bench-octave writes. README's table of
dftpickcols' ratios is made from docs/bench-cols.md (scripts/bench-octave
writes it too), between marker lines of its own, and the ratios its section
quotes in words must be that page's.

    bench/figures.py [--root DIR]          rewrites the copies
    bench/figures.py [--root DIR] --check  fails, saying where, if one differs
"""
import argparse
import os
import re
import sys

BEGIN = "accuracy table: made by bench/figures.py from docs/accuracy.md"
END = "end of the accuracy table"
COLS_BEGIN = "dftpickcols table: made by bench/figures.py from docs/bench-cols.md"
COLS_END = "end of the dftpickcols table"
LENGTHS = ["2^12", "2^16", "2^20", "2^24"]


def table_rows(lines, head_start, path):
    """{first cell: {column: text}} of the markdown table among lines whose
    head line starts with head_start."""
    head = next((i for i, l in enumerate(lines) if l.startswith(head_start)), None)
    if head is None:
        sys.exit(f"{path}: no table '{head_start} ...'")
    names = [c.strip() for c in lines[head].strip("|").split("|")]
    rows = {}
    for line in lines[head + 2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip("|").split("|")]
        rows[cells[0]] = dict(zip(names, cells))
    return rows


def accuracy_rows(root):
    """{N: {column: text}} from the table of docs/accuracy.md."""
    with open(os.path.join(root, "docs/accuracy.md"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    return table_rows(lines, "| N | near 0 |", "docs/accuracy.md")


def short(text):
    """1.1e-08 as 1.1e-8."""
    return re.sub(r"e([+-])0*(\d)", lambda m: "e" + ("-" if m.group(1) == "-" else "") + m.group(2),
                  text)


def larger(a, b):
    return a if float(a) >= float(b) else b


def readme_table(rows):
    out = ["| N | bins near 0 | bins near N/2 | random bins, median | random bins, worst "
           "| `fft`, worst bin |", "|---:|---:|---:|---:|---:|---:|"]
    for n in LENGTHS:
        r = rows[n]
        out.append(f"| {n} | {short(r['near 0'])} | {short(r['near N/2'])} "
                   f"| {short(r['random, median'])} | {short(r['random, worst'])} "
                   f"| {short(r['fft, worst bin'])} |")
    return out


def help_table(rows):
    out = ["## @multitable {2^24} {bins near frequency 0 or N/2} {other bins} {fft, worst bin}",
           "## @headitem N @tab bins near frequency 0 or N/2 @tab other bins @tab fft, worst bin"]
    for n in LENGTHS:
        r = rows[n]
        out.append(f"## @item {n} @tab {short(larger(r['near 0'], r['near N/2']))} "
                   f"@tab {short(r['random, worst'])} @tab {short(r['fft, worst bin'])}")
    out.append("## @end multitable")
    return out


def between(lines, path, begin=BEGIN, end_mark=END):
    """The indices of the two marker lines."""
    try:
        start = next(i for i, l in enumerate(lines) if begin in l)
        end = next(i for i, l in enumerate(lines) if end_mark in l and i > start)
    except StopIteration:
        sys.exit(f"{path}: no lines '{begin}' ... '{end_mark}'")
    return start, end


def cols_sections(root):
    """docs/bench-cols.md's two runs as {"one"|"default": (threads, {shape: {column: text}},
    [quoted ratios])}: the thread count is FFTW's, which the page states."""
    with open(os.path.join(root, "docs/bench-cols.md"), encoding="utf-8") as f:
        text = f.read()
    runs = {}
    for name, part in (("one", "### one BLAS and FFTW thread"), ("default", "### the default threads")):
        if part not in text:
            sys.exit(f"docs/bench-cols.md: no section '{part}'")
        body = text.split(part, 1)[1].split("\n### ", 1)[0]
        threads = re.search(r"FFTW threads: (\d+)", body)
        rows = table_rows(body.splitlines(), "| N x M, K |", "docs/bench-cols.md")
        quoted = re.findall(r"= ([0-9]+\.[0-9]+)\)", body)
        runs[name] = (threads.group(1) if threads else "?", rows, quoted)
    return runs


def ratio_text(cell):
    """A ratio as README gives it: whole from 10 up, one decimal below."""
    v = float(cell)
    return f"{v:.0f}" if v >= 10 else f"{v:.1f}"


def cols_table(runs):
    """README's table: the shapes that compare against a loop, with the
    alternatives' time over dftpickcols' (the loop and fft on one thread,
    E*X on one and on the default threads)."""
    threads, one, _ = runs["one"]
    many, default, _ = runs["default"]
    out = [f"| N × M, K | loop of `dftpick` | `E*X`, one thread | `E*X`, {many} threads "
           "| `fft(X)`, one thread |", "|---|---:|---:|---:|---:|"]
    for shape, r in one.items():
        if not r.get("loop / cols"):
            continue
        d = default.get(shape)
        if d is None:
            sys.exit(f"docs/bench-cols.md: {shape} is in one run only")
        out.append(f"| {shape.replace(' x ', ' × ')} | {ratio_text(r['loop / cols'])} "
                   f"| {ratio_text(r['E*X / cols'])} | {ratio_text(d['E*X / cols'])} "
                   f"| {ratio_text(r['fft / cols'])} |")
    return out


def octave_ratios(root):
    with open(os.path.join(root, "docs/bench-octave.md"), encoding="utf-8") as f:
        text = f.read()
    text = text.split("| ratio | value |", 1)[-1]
    return {m.group(1).strip(): m.group(2)
            for m in re.finditer(r"^\| (fft\([^|]*) \| ([0-9.]+) \|$", text, re.M)}


def sync(root, path, table, begin, end_mark, what, source, check, faults):
    """The lines of path with table between its marker lines: rewritten
    there, or with --check a fault noted if it differs."""
    full = os.path.join(root, path)
    with open(full, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start, end = between(lines, path, begin, end_mark)
    if lines[start + 1:end] != table:
        if check:
            faults.append(f"{path}: the {what} differs from {source}'s "
                          "(bench/figures.py rewrites it):\n  " + "\n  ".join(table))
        else:
            lines[start + 1:end] = table
            with open(full, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
            print(f"rewrote the {what} of {path}")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    rows = accuracy_rows(args.root)
    faults = []
    for path, table in (("README.md", readme_table(rows)),
                        ("gateway/dftpick.m", help_table(rows))):
        sync(args.root, path, table, BEGIN, END, "accuracy table", "docs/accuracy.md",
             args.check, faults)

    # README's table of dftpickcols' ratios, and the ratios its section
    # quotes in words (eight dftpick over one dftpickcols call).
    runs = cols_sections(args.root)
    lines = sync(args.root, "README.md", cols_table(runs), COLS_BEGIN, COLS_END,
                 "dftpickcols table", "docs/bench-cols.md", args.check, faults)
    section = "\n".join(lines).split("## Many frames", 1)[-1].split("\n## ", 1)[0]
    cols_quoted = set(runs["one"][2])
    for quoted in re.findall(r"([0-9]+\.[0-9]+)×", section):
        if quoted not in cols_quoted:
            faults.append(f"README.md: the ratio {quoted}× of the dftpickcols section is not "
                          f"docs/bench-cols.md's one-thread figure ({', '.join(sorted(cols_quoted))})")

    # README's ratios to Octave's fft: each "N.NN×" it quotes must be one
    # of docs/bench-octave.md's.
    ratios = set(octave_ratios(args.root).values())
    with open(os.path.join(args.root, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme.split("## When `fft` is faster", 1)[-1].split("\n## ", 1)[0]
    for quoted in re.findall(r"([0-9]+\.[0-9]+)×", section):
        if quoted not in ratios:
            faults.append(f"README.md: the ratio {quoted}× is not in docs/bench-octave.md "
                          f"({', '.join(sorted(ratios))})")
    if faults:
        sys.exit("\n".join(faults))
    if args.check:
        print("every copied figure matches its source")


if __name__ == "__main__":
    main()

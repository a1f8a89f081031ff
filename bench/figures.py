#!/usr/bin/env python3
"""The measured figures that stand in more than one file, kept equal to
their one source.

The accuracy table of README.md and of the help (gateway/dftpick.m, which
must stand on its own) are made from the table of docs/accuracy.md, which
scripts/accuracy writes; each copy stands between two marker lines. The
ratios to Octave's fft that README.md quotes must be those of
docs/bench-octave.md, which scripts/bench-octave writes.

    bench/figures.py [--root DIR]          rewrites the copies
    bench/figures.py [--root DIR] --check  fails, saying where, if one differs
"""
import argparse
import os
import re
import sys

BEGIN = "accuracy table: made by bench/figures.py from docs/accuracy.md"
END = "end of the accuracy table"
LENGTHS = ["2^12", "2^16", "2^20", "2^24"]


def accuracy_rows(root):
    """{N: {column: text}} from the table of docs/accuracy.md."""
    with open(os.path.join(root, "docs/accuracy.md"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    head = next(i for i, l in enumerate(lines) if l.startswith("| N | near 0 |"))
    names = [c.strip() for c in lines[head].strip("|").split("|")]
    rows = {}
    for line in lines[head + 2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip("|").split("|")]
        rows[cells[0]] = dict(zip(names, cells))
    return rows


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


def between(lines, path):
    """The indices of the two marker lines."""
    try:
        start = next(i for i, l in enumerate(lines) if BEGIN in l)
        end = next(i for i, l in enumerate(lines) if END in l and i > start)
    except StopIteration:
        sys.exit(f"{path}: no lines '{BEGIN}' ... '{END}'")
    return start, end


def octave_ratios(root):
    with open(os.path.join(root, "docs/bench-octave.md"), encoding="utf-8") as f:
        text = f.read()
    text = text.split("| ratio | value |", 1)[-1]
    return {m.group(1).strip(): m.group(2)
            for m in re.finditer(r"^\| (fft\([^|]*) \| ([0-9.]+) \|$", text, re.M)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    rows = accuracy_rows(args.root)
    faults = []
    for path, table in (("README.md", readme_table(rows)),
                        ("gateway/dftpick.m", help_table(rows))):
        full = os.path.join(args.root, path)
        with open(full, encoding="utf-8") as f:
            lines = f.read().split("\n")
        start, end = between(lines, path)
        if lines[start + 1:end] != table:
            if args.check:
                faults.append(f"{path}: the accuracy table differs from docs/accuracy.md's "
                              "(bench/figures.py rewrites it):\n  " + "\n  ".join(table))
            else:
                lines[start + 1:end] = table
                with open(full, "w", encoding="utf-8") as f:
                    f.write("\n".join(lines))
                print(f"rewrote the accuracy table of {path}")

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

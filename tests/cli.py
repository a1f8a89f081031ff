#!/usr/bin/env python3
"""dftpick-run as a user sees it: parsing, display, --hex, errors, exit status.

Options after the tool go in front of every case's arguments (--interleaved:
the interleaved-storage module).

usage: cli.py [--emulator=ARG]... PATH/TO/dftpick-run [OPTION...]
  --emulator=ARG   run the tool under this command (one ARG per word)
"""
import os
import subprocess
import sys
import tempfile

# (arguments, exit status, exact stdout or None, text that stderr must contain)
CASES = [
    (["[1 2 3 4]", "[1 2 3]"], 0, "y: 1x3 complex double\n10\n-2 + 2i\n-2\n", ""),
    (["[1 2+1i 3 4-1i]", "[1 2 4]"], 0, "y: 1x3 complex double\n10\n2i\n-4 - 2i\n", ""),
    (["[1, 2; 3, 4]", "[1 2 3]"], 0, "y: 3x1 complex double\n10\n-1 + 1i\n-4\n", ""),
    (["[1 -1]", "[1 2 1.5]"], 0, "y: 1x3 complex double\n0\n2\n-1 - 1i\n", ""),
    (["[1 2 3 4]", "[]"], 0, "y: 1x0 complex double\n", ""),
    (["[1;2]", "[]"], 0, "y: 0x1 complex double\n", ""),
    (["[]", "[]"], 0, "y: 1x0 complex double\n", ""),
    (["[1 Inf]", "[1]"], 0, "y: 1x1 complex double\nInf + NaNi\n", ""),
    (["[4i -j 1e-3+2.5e2i]", "1"], 0, "y: 1x1 complex double\n0.001 + 253i\n", ""),
    (["--hex", "[1 2 3 4]", "[1 2 3]"], 0,
     "0x1.4p+3 0x0p+0\n-0x1.fffffffffffffp+0 0x1p+1\n-0x1p+1 0x0p+0\n", "y: 1x3 complex double"),
    (["--hex", "[2 -3]", "[1]"], 0, "-0x1p+0 0x0p+0\n", ""),
    (["--hex", "[-2 1]", "[1]"], 0, "-0x1p+0 -0x0p+0\n", ""),
    # Every NaN result is the one NaN, whatever NaN went in.
    (["--hex", "[NaN]", "[1]"], 0, "nan nan\n", ""),
    (["--hex", "[-NaN+1i]", "[1]"], 0, "nan nan\n", ""),
    (["--hex", "[NaN 1 2]", "[Inf]"], 0, "nan nan\n", ""),
    (["--hex", "[NaN 1 2]", "[Inf 1]"], 0, "nan nan\nnan nan\n", ""),
    (["--hex", "[-5e-324]", "[1]"], 0, "-0x0.0000000000001p-1022 -0x0p+0\n", ""),
    (["[]", "[1 2]"], 1, "", "dftpick:emptySignal: "),
    (["[1 2; 3]", "[1]"], 2, "", "rows of unequal length"),
    (["[1 2x]", "[1]"], 2, "", "not a number: '2x'"),
    (["[1 2", "[1]"], 2, "", "missing ']'"),
    (["[1 2]"], 2, "", "usage:"),
    (["--module", "/nonexistent/dftpick.mexa64", "[1]", "[1]"], 2, "", "cannot load"),
    (["@/nonexistent/x.txt", "[1]"], 2, "", "cannot read"),
]


def main():
    args = sys.argv[1:]
    emulator = [a.split("=", 1)[1] for a in args if a.startswith("--emulator=")]
    tool = emulator + [a for a in args if not a.startswith("--emulator=")]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        column = os.path.join(tmp, "column.txt")
        with open(column, "w") as f:
            f.write("1\n2+1i\n3\n4-1i\n")
        ragged = os.path.join(tmp, "ragged.txt")
        with open(ragged, "w") as f:
            f.write("1 2\n3\n")
        cases = CASES + [
            (["@" + column, "[1 2 4]"], 0, "y: 3x1 complex double\n10\n2i\n-4 - 2i\n", ""),
            (["@" + ragged, "[1]"], 2, "", "rows of unequal length"),
        ]
        for args, status, out, err in cases:
            res = subprocess.run(tool + args, capture_output=True, text=True)
            problems = []
            if res.returncode != status:
                problems.append("exit %d, expected %d" % (res.returncode, status))
            if out is not None and res.stdout != out:
                problems.append("stdout %r, expected %r" % (res.stdout, out))
            if err not in res.stderr:
                problems.append("stderr %r lacks %r" % (res.stderr, err))
            if problems:
                failures += 1
                print("dftpick-run %s: %s" % (" ".join(args), "; ".join(problems)))
    print("%d cases, %d failed" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

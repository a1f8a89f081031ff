#!/usr/bin/env python3
"""dftpick-run as a user sees it: parsing, display, --hex, errors, exit status.

Options after the tool go in front of every case's arguments (--interleaved:
the interleaved-storage module), except where a case picks its module itself.

usage: cli.py [--emulator=ARG]... [--no-memory-check] PATH/TO/dftpick-run [OPTION...]
  --emulator=ARG     run the tool under this command (one ARG per word)
  --no-memory-check  leave out the check of the tool's peak memory (for a
                     build whose sanitizers take memory of their own)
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
    (["[1 2]]", "[1]"], 2, "", "X, line 1, column 6: ']' without a matching '['"),
    (["[1 2]", "1]"], 2, "", "BINS, line 1, column 2: ']' without a matching '['"),
    (["[[1 2]]", "[1]"], 2, "", "X, line 1, column 2: nested brackets are not supported"),
    (["[1\n2] 3", "[1]"], 2, "", "X, line 2, column 4: text after the closing ']'"),
    (["[1 2]"], 2, "", "usage:"),
    (["--module", "/nonexistent/dftpick.mexa64", "[1]", "[1]"], 2, "", "cannot load"),
    # One module choice: the usage shows them as alternatives.
    (["--interleaved", "--module", "/nonexistent/dftpick.mexa64", "[1]", "[1]"], 2, "",
     "one module only"),
    (["--module=/nonexistent/dftpick.mexa64", "--interleaved", "[1]", "[1]"], 2, "",
     "one module only"),
    (["@/nonexistent/x.txt", "[1]"], 2, "", "cannot read"),
    # Only the literal syntax, and the fault's line and column.
    (["[1,,2]", "[1]"], 2, "", "X, line 1, column 4: empty element"),
    (["[1 2]", "[,1]"], 2, "", "BINS, line 1, column 2: empty element"),
    (["[infinity]", "[1]"], 2, "", "column 2: not a number: 'infinity'"),
    (["[nan(123)]", "[1]"], 2, "", "not a number: 'nan(123)'"),
    (["[1 0x10]", "[1]"], 2, "", "column 4: not a number: '0x10'"),
    (["[1 2\n3 4e]", "[1]"], 2, "", "X, line 2, column 3: not a number: '4e'"),
    (["[1, 2.;.5,-3e-1;4-2j 1e1]", "[1]"], 0, "y: 1x1 complex double\n17.2 - 2i\n", ""),
]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def main():
    args = sys.argv[1:]
    memory_check = "--no-memory-check" not in args
    args = [a for a in args if a != "--no-memory-check"]
    emulator = [a.split("=", 1)[1] for a in args if a.startswith("--emulator=")]
    run = [a for a in args if not a.startswith("--emulator=")]
    tool, options = emulator + run[:1], run[1:]
    # Devices, FIFOs and the size of a process are the build machine's own.
    native = not emulator and sys.platform.startswith("linux")
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        column = write(os.path.join(tmp, "column.txt"), b"1\n2+1i\n3\n4-1i\n")
        ragged = write(os.path.join(tmp, "ragged.txt"), b"1 2\n3\n")
        nul = write(os.path.join(tmp, "zero_byte.txt"), b"1\0 2 3\n")
        second = write(os.path.join(tmp, "second.txt"), b"1 2\n3 4x\n")
        sparse = os.path.join(tmp, "sparse.txt")
        with open(sparse, "wb") as f:
            f.truncate(1 << 30)  # 1 GiB, of no disk space
        # (arguments, status, stdout, stderr holds, standard input)
        cases = [case + (None,) for case in CASES] + [
            (["@" + column, "[1 2 4]"], 0, "y: 3x1 complex double\n10\n2i\n-4 - 2i\n", "", None),
            (["@" + ragged, "[1]"], 2, "", "rows of unequal length", None),
            (["@" + nul, "[1]"], 2, "", "zero_byte.txt, line 1, column 2: NUL byte", None),
            (["@" + second, "[1]"], 2, "", "line 2, column 3: not a number: '4x'", None),
            (["@" + sparse, "[1]"], 2, "", "larger than the limit of 64 MiB", None),
            (["@" + tmp, "[1]"], 2, "", "is a directory", None),
            (["@-", "[1 2 3]"], 0, "y: 1x3 complex double\n10\n-2 + 2i\n-2\n", "",
             b"1 2 3 4\n"),
            # Reading X leaves nothing for BINS in the one stream.
            (["@-", "@-"], 2, "", "X and BINS cannot both be @-", b"1 2 3 4\n"),
        ]
        if native:
            fifo = os.path.join(tmp, "fifo")
            os.mkfifo(fifo)  # no writer ever comes
            cases += [
                (["@/dev/zero", "[1]"], 2, "", "not a regular file", None),
                (["@" + fifo, "[1]"], 2, "", "not a regular file", None),
                (["@-", "[1]"], 2, "", "standard input: more than the limit of 64 MiB",
                 "/dev/zero"),
            ]
        for args, status, out, err, stdin in cases:
            problems = []
            own_module = any(a == "--interleaved" or a.startswith("--module") for a in args)
            command = tool + ([] if own_module else options) + args
            try:
                if isinstance(stdin, str):
                    with open(stdin, "rb") as source:
                        res = subprocess.run(command, stdin=source, capture_output=True,
                                             timeout=60)
                else:
                    res = subprocess.run(command, input=stdin or b"", capture_output=True,
                                         timeout=60)
                stdout = res.stdout.decode(errors="replace")
                stderr = res.stderr.decode(errors="replace")
                if res.returncode != status:
                    problems.append("exit %d, expected %d" % (res.returncode, status))
                if out is not None and stdout != out:
                    problems.append("stdout %r, expected %r" % (stdout, out))
                if err not in stderr:
                    problems.append("stderr %r lacks %r" % (stderr, err))
            except subprocess.TimeoutExpired:
                problems.append("did not end within 60 s")
            if problems:
                failures += 1
                print("dftpick-run %s: %s" % (" ".join(args), "; ".join(problems)))
        if native and memory_check:
            failures += memory_case(tool + options, tmp)
    print("%d cases, %d failed" % (len(cases) + (native and memory_check), failures))
    return 1 if failures else 0


def memory_case(tool, tmp):
    """The peak size of the tool on a 32 MiB signal stays within a small
    multiple of it: the text, then its values, then the host's arrays."""
    import resource
    size = 32 << 20
    signal = write(os.path.join(tmp, "long.txt"), b"1 2+1i\n" * (size // 8))
    res = subprocess.run(tool + ["@" + signal, "[1 2]"], capture_output=True, text=True)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    limit = 12 * size
    if res.returncode != 0 or peak > limit:
        print("dftpick-run on %d MiB: exit %d, peak %.0f MiB (at most %d MiB): %s"
              % (size >> 20, res.returncode, peak / 2**20, limit >> 20, res.stderr.strip()))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

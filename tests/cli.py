#!/usr/bin/env python3
"""dftpick-run as a user sees it: parsing, display, --hex, errors, exit status.

Options after the tool go in front of every case's arguments (--interleaved:
the interleaved-storage module), except where a case picks its module itself.

usage: cli.py [--emulator=ARG]... [--no-memory-check] [--module-file=MODULE]
              PATH/TO/dftpick-run [OPTION...]
  --emulator=ARG     run the tool under this command (one ARG per word)
  --no-memory-check  leave out the check of the tool's peak memory (for a
                     build whose sanitizers take memory of their own)
  --module-file=MODULE  a built module, which a copy in a scratch folder
                     must load by its bare name from there
"""
import os
import shutil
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
    # The further inputs reach the module; dftpick never reads them.
    (["--dim", "7", "--threads", "[]", "[1 2 3 4]", "[1 2 3]"], 0,
     "y: 1x3 complex double\n10\n-2 + 2i\n-2\n", ""),
    (["--dim", "[1 2x]", "[1]", "[1]"], 2, "", "not a number: '2x'"),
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
    # An empty path names no module (the loader would take the program itself).
    (["--module=", "[1]", "[1]"], 2, "", "--module needs the path of a module"),
    (["--module", "", "[1]", "[1]"], 2, "", "--module needs the path of a module"),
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
    module_file = [a.split("=", 1)[1] for a in args if a.startswith("--module-file=")]
    args = [a for a in args if not a.startswith("--module-file=")]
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
        for module in module_file:
            failures += bare_name_case(tool, module, tmp)
    print("%d cases, %d failed" % (len(cases) + 2 * (native and memory_check) + len(module_file),
                                   failures))
    return 1 if failures else 0


def bare_name_case(tool, module, tmp):
    """A module given by its bare name is the one in the current folder,
    which the system's loader alone would not search."""
    folder = os.path.join(tmp, "bare")
    os.mkdir(folder)
    name = os.path.basename(module)
    shutil.copy(module, os.path.join(folder, name))
    res = subprocess.run(tool + ["--module", name, "[1 2 3 4]", "[1 2 3]"], cwd=folder,
                         capture_output=True, text=True)
    if res.returncode != 0 or res.stdout != "y: 1x3 complex double\n10\n-2 + 2i\n-2\n":
        print("dftpick-run --module %s in its folder: exit %d, %r %r"
              % (name, res.returncode, res.stdout, res.stderr))
        return 1
    return 0


def memory_case(tool, tmp):
    """The peak size of the tool on a 32 MiB signal, and on 8 MiB of bins of
    one digit each (16 bytes of result a bin, four lines of text), stays
    within a small multiple of the file: the text, then its values, then
    the host's arrays and the result, read in place for the output."""
    failures = 0
    for operands, size, line, factor in (
            (["@{}", "[1 2]"], 32 << 20, b"1 2+1i\n", 12),
            (["[1]", "@{}"], 8 << 20, b"1\n", 14)):
        path = write(os.path.join(tmp, "long.txt"), line * (size // len(line)))
        proc = subprocess.Popen(tool + [a.format(path) for a in operands],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)  # this child's own peak
        proc.returncode = os.waitstatus_to_exitcode(status)
        peak = usage.ru_maxrss * 1024
        if proc.returncode != 0 or peak > factor * size:
            print("dftpick-run %s on %d MiB: exit %d, peak %.0f MiB (at most %d MiB): %s"
                  % (" ".join(operands), size >> 20, proc.returncode, peak / 2**20,
                     (factor * size) >> 20, err.strip()))
            failures += 1
    return failures

if __name__ == "__main__":
    sys.exit(main())

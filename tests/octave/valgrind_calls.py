#!/usr/bin/env python3
"""Fails if valgrind finds a block lost by a call of the module in Octave.

  valgrind_calls.py --valgrind VALGRIND --octave OCTAVE_CLI --octave-module-dir DIR
                    [--calls N] [--log FILE]

Runs tests/octave/no_leak.m on dftpick and dftpickcols (every kind of double
value as x and as bins, N calls each, 200 by default) in OCTAVE_CLI under
valgrind's leak check, with the modules of DIR. Octave itself loses a few
hundred bytes that are no call's (its start, its exit); a definitely lost
block whose allocation passes through mexFunction, or through Octave's
call_mex, which calls it, is lost by a call, and fails. (Octave unloads
the modules before valgrind looks, so their symbols are kept.) The log is kept in FILE (default: a scratch file) and the records
that fail are printed.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RECORD = re.compile(r"are definitely lost in loss record")


def lost_records(log):
    """The definitely lost records of a valgrind log, each a list of lines."""
    records, current = [], None
    for line in log.splitlines():
        text = re.sub(r"^==\d+== ?", "", line)
        if RECORD.search(text):
            current = [text]
            records.append(current)
        elif current is not None:
            if text.strip():
                current.append(text)
            else:
                current = None
    return records


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--valgrind", required=True)
    parser.add_argument("--octave", required=True)
    parser.add_argument("--octave-module-dir", required=True)
    parser.add_argument("--calls", type=int, default=200)
    parser.add_argument("--log")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        log_file = args.log or os.path.join(scratch, "valgrind.log")
        run = subprocess.run(
            [args.valgrind, "--leak-check=full", "--keep-debuginfo=yes", "--num-callers=60",
             f"--log-file={log_file}",
             args.octave, "--norc", "--quiet", "--no-window-system",
             "--path", args.octave_module_dir, os.path.join(HERE, "no_leak.m"),
             "dftpick", "dftpickcols", str(args.calls)],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        with open(log_file) as f:
            log = f.read()
    if "called" not in run.stdout:
        print(run.stdout)
        sys.exit(f"the calls under valgrind did not finish (exit status {run.returncode})")
    records = lost_records(log)
    if not any("LEAK SUMMARY" in line for line in log.splitlines()):
        sys.exit("valgrind gave no leak summary")
    ours = [r for r in records if any(re.search(r"\b(mexFunction|call_mex)\b", line)
                                      for line in r)]
    for record in ours:
        print("\n".join(record) + "\n")
    summary = [line for line in log.splitlines() if "definitely lost:" in line]
    print(f"{len(records)} definitely lost records, {len(ours)} in a call"
          f" ({summary[-1].split('== ')[-1].strip() if summary else 'no summary line'})")
    sys.exit(1 if ours else 0)


if __name__ == "__main__":
    main()

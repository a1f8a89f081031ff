#!/usr/bin/env python3
"""Checks that every case of a shared table gives the same bits in Octave
and through the stand-in host.

Several stand-in modules (--module, repeated) and Octave builds
(--octave-module-dir, repeated), e.g. both storage flavours of each, are
all compared with the first stand-in module.

The stand-in side is dftpick-run --hex (one "<real %a> <imag %a>" line per
element); the Octave side is print_case_bits.m (num2hex bits). Every NaN
result is the one NaN (dftpick-run spells it nan), so NaNs too compare by
their bits. When Octave has turned a result with all-zero imaginary parts into
a real array, the imaginary parts are compared as values (zero either sign),
since the host dropped them.
"""

import argparse
import os
import struct
import subprocess
import sys


def read_cases(table):
    cases = []
    with open(table) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split("|")]
            if len(fields) != 3:
                sys.exit(f"{table}:{number}: expected name | x | bins")
            cases.append(fields)
    return cases


def bits(value):
    return struct.pack(">d", value).hex()


def standin_values(run, module, table_dir, x, bins):
    command = [run, "--hex"] + (["--module", module] if module else []) + [x, bins]
    done = subprocess.run(command, cwd=table_dir, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: status {done.returncode}: {done.stderr.strip()}")
    values = []
    for line in done.stdout.splitlines():
        re, im = line.split()
        values.append((float.fromhex(re), float.fromhex(im)))
    return values


def octave_values(octave, module_dir, script_dir, table):
    code = (f"addpath('{module_dir}'); addpath('{script_dir}'); "
            f"print_case_bits('{table}');")
    done = subprocess.run([octave, "--norc", "--quiet", "--no-window-system", "--eval", code],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"octave: status {done.returncode}: {done.stderr.strip()}")
    values, counts = {}, {}
    for line in done.stdout.splitlines():
        word = line.split()
        if word[:1] == ["BITS"]:
            re = struct.unpack(">d", bytes.fromhex(word[3]))[0]
            im = struct.unpack(">d", bytes.fromhex(word[4]))[0]
            values.setdefault(word[1], []).append((re, im, word[5] == "1"))
        elif word[:1] == ["COUNT"]:
            counts[word[1]] = int(word[2])
    return values, counts


def same(a, b):
    return bits(a) == bits(b)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", required=True)
    parser.add_argument("--run", required=True, help="the stand-in host's dftpick-run")
    parser.add_argument("--module", action="append",
                        help="a stand-in module for dftpick-run (default: its own)")
    parser.add_argument("--octave", required=True, help="octave-cli")
    parser.add_argument("--octave-module-dir", action="append", required=True,
                        help="holds dftpick.mex")
    args = parser.parse_args()

    run = os.path.abspath(args.run)
    modules = [os.path.abspath(m) for m in args.module] if args.module else [None]
    table = os.path.abspath(args.table)
    table_dir = os.path.dirname(table)
    script_dir = os.path.dirname(os.path.abspath(__file__))
    cases = read_cases(table)
    octaves = [(d, *octave_values(args.octave, os.path.abspath(d), script_dir, table))
               for d in args.octave_module_dir]

    failures, compared = 0, 0
    for name, x, bins in cases:
        per_module = [standin_values(run, m, table_dir, x, bins) for m in modules]
        standin = per_module[0]
        others = [(f"stand-in {m}", [(re, im, False) for re, im in values])
                  for m, values in zip(modules[1:], per_module[1:])]
        for directory, in_octave, counts in octaves:
            values = in_octave.get(name, []) if name in counts else None
            others.append((f"Octave {directory}", values))
        for label, values in others:
            if values is None or len(values) != len(standin):
                print(f"{name}: {len(standin)} values in the stand-in host, "
                      f"{'none' if values is None else len(values)} in {label}")
                failures += 1
                continue
            for k, ((sre, sim), (ore, oim, narrowed)) in enumerate(zip(standin, values), 1):
                compared += 1
                imag_same = (sim == 0 and oim == 0) if narrowed else same(sim, oim)
                if not (same(sre, ore) and imag_same):
                    print(f"{name}[{k}]: stand-in {sre.hex()} {sim.hex()}, {label} "
                          f"{ore.hex()} {oim.hex()}{' (made real)' if narrowed else ''}")
                    failures += 1
    print(f"{len(cases)} cases, {len(modules)} stand-in modules and {len(octaves)} Octave "
          f"builds, {compared} values compared, {failures} differences")
    return 1 if failures or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

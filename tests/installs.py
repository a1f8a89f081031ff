#!/usr/bin/env python3
"""cmake --install of a build tree into a scratch prefix: each module lands
beside its help file, and works from there.

  installs.py --cmake CMAKE --build BUILD --prefix PREFIX
              --module DIR/NAME [--module DIR/NAME ...]
              [--run DFTPICK-RUN [--emulator ARG]...] [--octave OCTAVE-CLI]

Each --module is a path relative to PREFIX; its help file (NAME.m) must be
beside it.
With --run, each module but the Octave one is called through the stand-in
host; with --octave, the one in an "octave" directory is called in Octave
from its installed directory alone, which must also show its help. Both
calls are dftpick([1 2 3 4], 2), whose value is -2+2i up to rounding.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--module", action="append", required=True)
    parser.add_argument("--run")
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--octave")
    args = parser.parse_args()

    shutil.rmtree(args.prefix, ignore_errors=True)
    subprocess.run([args.cmake, "--install", args.build, "--prefix", args.prefix], check=True,
                   stdout=subprocess.DEVNULL)
    problems = []
    for module in args.module:
        path = os.path.join(args.prefix, module)
        where = os.path.dirname(path)
        if not os.path.isfile(path):
            problems.append(f"{module} not installed")
            continue
        name = os.path.splitext(os.path.basename(path))[0]
        if not os.path.isfile(os.path.join(where, name + ".m")):
            problems.append(f"no {name}.m beside {module}")
        if os.path.basename(where) == "octave":
            if args.octave:
                problems += octave_call(args.octave, where, name)
        elif args.run:
            out = subprocess.run(args.emulator + [args.run, "--module", path, "[1 2 3 4]", "2"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 universal_newlines=True)
            if out.returncode != 0 or "-2 + 2i" not in out.stdout.replace("\r", ""):
                problems.append(f"{module} through the stand-in host gave:\n{out.stdout}")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    print(f"installed beside their help: {', '.join(args.module)}")
    return 0


def octave_call(octave, where, name):
    with tempfile.TemporaryDirectory() as scratch:
        lists = os.path.join(scratch, "pkg-list")
        script = (f"pkg('global_list', '{lists}-global'); pkg('local_list', '{lists}-local');"
                  f"addpath('{where}');"
                  f"h = evalc('help {name}');"
                  f"if isempty(strfind(h, '{name} (X, BINS)')), error('no help'); end;"
                  f"y = {name}([1 2 3 4], 2);"
                  "if abs(y - (-2+2i)) > 1e-12, error('y = %s', num2str(y)); end;"
                  f"printf('called %s\\n', which('{name}'));")
        out = subprocess.run([octave, "--norc", "--quiet", "--no-window-system", "--eval", script],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             universal_newlines=True, cwd=scratch)
    expected = "called " + os.path.join(where, name + ".mex")
    if out.returncode != 0 or expected not in out.stdout:
        return [f"the installed Octave module in {where}:\n{out.stdout}"]
    return []


if __name__ == "__main__":
    sys.exit(main())

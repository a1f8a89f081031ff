#!/usr/bin/env python3
"""Fails unless a built module could be dropped into a host as it is.

  module_deploys.py --objdump OBJDUMP --system SYSTEM --create NAME
                    [--marker SYMBOL] MODULE

  * the libraries it needs are the host's (libmx, libmex) and the system's
    (the C and C++ runtimes; with shared runtime DLLs on 32-bit Windows,
    which a host built with the same compiler ships);
  * no run path (ELF), so nothing points into this build tree;
  * mxCreateDoubleMatrix comes from libmx under the versioned name NAME
    (mxCreateDoubleMatrix_730; _800 for interleaved storage);
  * mexFunction is its only export, with SYMBOL, if given (the storage
    marker of an interleaved module).
Reads the dynamic section and dynamic symbols (ELF) or the import and export
tables (PE) with OBJDUMP. SYSTEM is CMake's CMAKE_SYSTEM_NAME.
"""
import argparse
import re
import subprocess
import sys

# The host's two libraries, the C and C++ runtimes, and a sanitizer's
# runtime (a sanitized host preloads it).
ELF_ALLOWED = re.compile(r"libmx\.so|libmex\.so|libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|"
                         r"libgcc_s\.so\.1|ld-linux[-a-z0-9_.]*|"
                         r"libclang_rt\.[a-z_]+-[a-z0-9_]+\.so")
PE_ALLOWED = re.compile(r"(libmx|libmex|KERNEL32|msvcrt|libgcc_s_dw2-1|libstdc\+\+-6|"
                        r"libwinpthread-1)\.dll")


def objdump(tool, option, module):
    run = subprocess.run([tool, option, module], stdout=subprocess.PIPE,
                         universal_newlines=True)
    if run.returncode != 0:
        sys.exit(f"{tool} {option} {module} failed")
    return run.stdout.splitlines()


def pe_tables(lines):
    """The DLLs imported, the names imported from libmx.dll, and the exports.

    Imports: "DLL Name: X" starts each DLL's list of "<address> <hint> <name>"
    lines; exports follow "[Ordinal/Name Pointer] Table" as "[ <n>] <name>".
    """
    dlls, from_mx, exports = [], [], []
    dll, in_exports = None, False
    for line in lines:
        named = re.match(r"^[ \t]*DLL Name: (.+)$", line)
        if named:
            dll = named[1].strip()
            dlls.append(dll)
        elif not line.strip():
            dll = None
        elif dll == "libmx.dll":
            entry = re.match(
                r"^[ \t]+[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*$", line)
            if entry:
                from_mx.append(entry[1])
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_exports = True
        elif in_exports:
            export = re.match(r"^[ \t]*\[ *[0-9]+\] (.+)$", line)
            if export:
                exports.append(export[1].strip())
            elif not line.strip():
                in_exports = False
    return dlls, from_mx, exports


def elf_symbols(lines):
    """The undefined (imported) and global (exported) dynamic symbols."""
    imports, exports = [], []
    for line in lines:
        # "<value> <flags> <section> <size> <version> <name>"
        symbol = re.match(r"^[0-9a-f]+ (.......) +([^ \t]+)[ \t]+[0-9a-f]+[ \t]+(.+)$", line)
        if not symbol:
            continue
        flags, section, name = symbol[1], symbol[2], symbol[3].split()[-1]
        if section == "*UND*":
            imports.append(name)
        elif not flags.startswith("l"):  # global, unique or weak
            exports.append(name)
    return imports, exports


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--system", required=True)
    parser.add_argument("--create", required=True)
    parser.add_argument("--marker")
    parser.add_argument("module")
    args = parser.parse_args()
    expected_exports = sorted(["mexFunction"] + ([args.marker] if args.marker else []))
    problems = []
    headers = objdump(args.objdump, "-p", args.module)

    if args.system == "Windows":
        dlls, from_mx, exports = pe_tables(headers)
        problems += [f"imports from {d}" for d in dlls if not PE_ALLOWED.fullmatch(d)]
        if args.create not in from_mx:
            problems.append(f"{args.create} is not imported from libmx.dll "
                            f"(imports from it: {from_mx})")
        summary = f"imports from {dlls}"
    else:
        needed = [m[1].strip() for m in map(re.compile(r"^\s*NEEDED\s+(.+)$").match, headers) if m]
        problems += [f"needs {n}" for n in needed if not ELF_ALLOWED.fullmatch(n)]
        if "libmx.so" not in needed:
            problems.append("does not need libmx.so")
        for line in headers:
            path = re.match(r"^\s*(RPATH|RUNPATH)\s+(.+)$", line)
            if path:
                problems.append(f"has a run path: {path[1]} {path[2].strip()}")
        imports, exports = elf_symbols(objdump(args.objdump, "-T", args.module))
        if args.create not in imports or "mxCreateDoubleMatrix" in imports:
            problems.append(f"mxCreateDoubleMatrix is not imported as {args.create}")
        summary = f"needs {needed}"

    if sorted(exports) != expected_exports:
        problems.append(f"exports {sorted(exports)}, expected {expected_exports}")
    if problems:
        print(f"{args.module} does not deploy:\n" + "\n".join(problems), file=sys.stderr)
        return 1
    print(f"{args.module}: {summary}; exports {sorted(exports)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

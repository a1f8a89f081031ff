#!/usr/bin/env python3
"""Checks of the machine code of a built library, read from its disassembly.

  listing.py no-fma    --objdump OBJDUMP --arch ARCH LIBRARY
  listing.py hot-loops --objdump OBJDUMP --arch ARCH LIBRARY

no-fma: no fused multiply-add anywhere in LIBRARY (which must hold vector
multiplies, or it is not the library meant).

hot-loops: the loops of every laneRecursion function (core/simd_kernel.inc,
the one recursion of the lane kernels' blocks and the many-signal stacks,
kept out of line so that it can be found here). In each loop that
multiplies:
  - no fused multiply-add;
  - no spill: the only vector stores are the state slots of the block's
    layout (STORES_PER_MULTIPLY below), so a state kept on the stack, or any
    vector spilled and reloaded, shows as extra stores;
  - for one signal (a block), from (re, im) pairs, each sample read by one
    load, not built from two scalar loads (a stack of several signals
    builds each one's sample vector from its own loads by design);
  - every multiply on its instruction set's registers (REGISTERS: the
    kernel's namespace, as the demangled name shows it, and the register
    its vectors fill), and every such kernel present, so that a kernel
    whose vectors were split into narrower ones, or that was left out of
    the build, shows.
A loop is the range from the target of a backward conditional jump to the
jump; unconditional backward jumps are the compilers' shared tails.

ARCH is x86_64 or aarch64. Reads the listings of GNU objdump and
llvm-objdump alike. Exits 1 with the faults found, 0 with a summary.
"""
import argparse
import re
import subprocess
import sys
from fractions import Fraction

# Per instruction set, what an instruction (mnemonic and operands) is.
# jump: a conditional jump, its target in group "to".
ISAS = {
    "x86_64": {
        "multiply": r"^v?mulpd",
        # A store of an xmm, ymm or zmm register to memory (AT&T: source first).
        "store": r"%[xyz]mm[0-9]+, ?[^,%]*\([^)]*\)(\{%k[0-7]\})?$",
        "store_pair": None,
        "fused": r"^vfn?m(add|sub)",  # FMA3 and FMA4, addsub/subadd too
        "parts": r"movsd|movhpd|movlpd|unpck|insertf128|shufpd|blendpd",
        "jump": r"^j[a-ln-z][a-z]*[ \t]+(0x)?(?P<to>[0-9a-f]+)",
        # Each set must show up among the blocks: a listing with fewer
        # layouts was not built the way dispatch runs it (the block plan
        # picks all three).
        "layouts_required": [{0}, {1}, {2}],
        # The module's kernels (core/kernels_x86.cpp) and their registers.
        "registers": {"avx512": "zmm", "avx2": "ymm", "sse2": "xmm"},
    },
    "aarch64": {
        "multiply": r"^fmul[ \t]+v",
        "store": r"^(str|stur|st1)[ \t]+(q|\{v)",
        "store_pair": r"^stp[ \t]+q",
        "fused": r"^(fmla|fmls|fmadd|fmsub|fnmadd|fnmsub)[ \t]",
        "parts": r"^(ins|zip[12]|trn[12]|ld1)[ \t]|^ldr[ \t]+d",
        "jump": r"^(b\.[a-z]+|cbn?z[ \t]+[wx][0-9]+,|tbn?z[ \t]+[wx][0-9]+, #[0-9]+,)[ \t]*"
                r"(?P<to>[0-9a-f]+) ",
        "layouts_required": [{0}],  # NEON keeps every block in registers
        "registers": {"neon": "v"},
    },
}

# Vector stores per vector multiply in a hot loop, by LaneLayout (its value,
# as the demangled template argument shows it): both states in registers;
# the older state in L1, one store per vector and step; two samples per
# vector, one store per vector and two steps.
STORES_PER_MULTIPLY = {
    0: Fraction(0),     # bothInRegisters
    1: Fraction(1),     # olderInL1
    2: Fraction(1, 2),  # twoSamplesPerVector
}

FUNCTION = re.compile(r"^[0-9a-f]+ <(?P<name>.*)>:$")
INSTRUCTION = re.compile(r"^ +(?P<at>[0-9a-f]+):[ \t]+(?P<text>.*)$")
LAYOUT = re.compile(r"LaneLayout\)(?P<value>[0-9]+)")
# laneRecursion<G, Spread, ...> of one spread of one signal: a block.
ONE_SIGNAL = re.compile(r"::laneRecursion<1ul, 1ul,", re.IGNORECASE)
# The kernel's namespace.
KERNEL = re.compile(r"::(?P<isa>[A-Za-z0-9_]+)::(\(anonymous namespace\)::)?laneRecursion<")


def disassemble(objdump, library):
    run = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", library],
                         stdout=subprocess.PIPE, universal_newlines=True)
    if run.returncode != 0:
        sys.exit(f"{objdump} -d {library} failed")
    return run.stdout.splitlines()


def functions(lines):
    """(name, [(address, instruction text)]) for every function of the listing."""
    name, body = None, []
    for line in lines:
        header = FUNCTION.match(line)
        if header:
            if name is not None:
                yield name, body
            name, body = header["name"], []
        elif name is not None:
            instruction = INSTRUCTION.match(line)
            if instruction:
                body.append((int(instruction["at"], 16), instruction["text"].rstrip()))
    if name is not None:
        yield name, body


def no_fma(isa, lines, library):
    multiply, fused = re.compile(isa["multiply"]), re.compile(isa["fused"])
    # The portable sines' copy for CPUs that fuse (core/simd_kernel.inc)
    # takes its exact products from fused multiply-adds: only there.
    texts = [text for name, body in functions(lines) for _, text in body
             if "fusedSines::" not in name]
    if not any(multiply.search(t) for t in texts):
        return [f"no vector multiplies in {library}: not the library expected"], ""
    found = [t for t in texts if fused.search(t)]
    if found:
        return [f"{len(found)} fused multiply-adds in {library}, e.g.\n{found[0]}"], ""
    return [], f"no fused multiply-add in {library}"


def check_function(isa, name, body):
    """The faults of one laneRecursion function's loops, and how many loops it has."""
    multiply = re.compile(isa["multiply"])
    store = re.compile(isa["store"])
    store_pair = re.compile(isa["store_pair"]) if isa["store_pair"] else None
    fused = re.compile(isa["fused"])
    parts = re.compile(isa["parts"])
    jump = re.compile(isa["jump"])

    layout = LAYOUT.search(name)
    layout = int(layout["value"]) if layout else None
    kernel = KERNEL.search(name)
    register = isa["registers"].get(kernel["isa"]) if kernel else None
    # Its multiplies' register: zmm0, ymm12, v3.2d.
    on_register = (re.compile(r"%" + register + r"[0-9]+\b" if register.endswith("mm")
                              else r"\b" + register + r"[0-9]+\.")
                   if register else None)
    # A stack of several signals builds each vector from its signals' own
    # samples, in parts or by a lane copy, by design.
    paired = "PairedSamples" in name and ONE_SIGNAL.search(name) is not None
    # One pass; the running counts of multiplies, vector stores and faults
    # are kept at every address, so that a loop's counts are the difference
    # between its jump and its target.
    muls = stores = 0
    faults = []
    seen = {}
    loops = 0
    problems = []
    for at, text in body:
        seen[at] = (muls, stores, len(faults))
        to = jump.search(text)
        if multiply.search(text):
            muls += 1
            if on_register and not on_register.search(text):
                faults.append(f"not on {register} registers: {text}")
        elif store.search(text):
            stores += 1
        elif store_pair and store_pair.search(text):
            stores += 2
        elif fused.search(text):
            faults.append(f"fused: {text}")
        elif paired and parts.search(text):
            faults.append(f"sample read in parts: {text}")
        elif to:
            target = int(to["to"], 16)
            if target >= at or target not in seen:
                continue
            m0, s0, f0 = seen[target]
            loop_muls, loop_stores = muls - m0, stores - s0
            if loop_muls == 0:
                continue
            loops += 1
            where = f"loop {target:x}-{at:x}"
            if layout not in STORES_PER_MULTIPLY:
                problems.append(f"  {where}: no store count known for layout {layout}")
                continue
            expected = int(loop_muls * STORES_PER_MULTIPLY[layout])
            # A loop of one multiply is no pass over the samples but a walk
            # over a block's vectors for one step (the last sample of an odd
            # count, left a loop at -O2): it runs once per block and moves
            # the states through memory by design, so only fusing counts.
            if loop_muls > 1 and loop_stores != expected:
                problems.append(f"  {where}: {loop_stores} vector stores for {loop_muls} "
                                f"multiplies, expected {expected}: a spill")
            for fault in faults[f0:]:
                problems.append(f"  {where}: {fault}")
    if loops == 0:
        problems.append("  no loop with multiplies found")
    return problems, loops, layout


def hot_loops(isa, lines, library):
    found = list(functions(lines))
    lanes = [(n, b) for n, b in found if "::laneRecursion<" in n]
    if not lanes:
        return [f"no laneRecursion function in {library}: inlined, or renamed?"], ""
    failures, checked, layouts = [], 0, set()
    for name, body in lanes:
        problems, loops, layout = check_function(isa, name, body)
        checked += loops
        layouts.add(layout)
        if problems:
            failures.append(name + "\n" + "\n".join(problems))
    kernels = {k["isa"] for k in (KERNEL.search(n) for n, _ in lanes) if k}
    missing = sorted(set(isa["registers"]) - kernels)
    if missing:
        failures.append(f"no hot loops of the kernels {missing}: left out of the build?")
    if any(not (wanted & layouts) for wanted in isa["layouts_required"]):
        shown = sorted(x for x in layouts if x is not None)
        failures.append(f"expected blocks of every kind, found layouts {shown}")
    if failures:
        return [f"lane kernel hot loops in {library}:"] + failures, ""
    return [], f"{checked} hot loops of the lane kernels: no spill, no fused multiply-add"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("check", choices=["no-fma", "hot-loops"])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--arch", required=True, choices=sorted(ISAS))
    parser.add_argument("library")
    args = parser.parse_args()
    lines = disassemble(args.objdump, args.library)
    check = no_fma if args.check == "no-fma" else hot_loops
    failures, summary = check(ISAS[args.arch], lines, args.library)
    if failures:
        print("\n".join(failures), file=sys.stderr)
        return 1
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())

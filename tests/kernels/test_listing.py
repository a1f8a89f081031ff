#!/usr/bin/env python3
"""The hot-loop check on small hand-written listings: each fault it exists
to catch is caught, in the loops of blocks (one signal) and of many-signal
stacks alike, and a loop that keeps its layout passes."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listing  # noqa: E402


def function(layout, body, paired=False, jump="jne    1000 <x+0x0>", isa="avx2"):
    """A block's laneRecursion (one signal) of LAYOUT whose loop is BODY, as
    objdump lists it."""
    samples = "PairedSamples" if paired else "StridedSamples"
    lines = [f"0000000000001000 <void dftpick::detail::{isa}::(anonymous namespace)::laneRecursion"
             f"<1ul, 1ul, 4ul, (dftpick::detail::LaneLayout){layout}, false, false, "
             f"dftpick::detail::{samples}>(dftpick::detail::{samples}, unsigned long)>:"]
    at = 0x1000
    for text in body + [jump]:
        lines.append(f"    {at:x}:\t{text}")
        at += 4
    return lines + [""]


def stack(layout, body, spread=1, jump="jne    1000 <x+0x0>", isa="avx2"):
    """A laneRecursion of a stack of five spreads of LAYOUT whose loop is BODY."""
    lines = [f"0000000000001000 <void dftpick::detail::{isa}::(anonymous namespace)::laneRecursion"
             f"<5ul, {spread}ul, 1ul, (dftpick::detail::LaneLayout){layout}, true, false, "
             f"dftpick::detail::PairedSamples>(dftpick::detail::PairedSamples, unsigned long) "
             f"[clone .constprop.0]>:"]
    at = 0x1000
    for text in body + [jump]:
        lines.append(f"    {at:x}:\t{text}")
        at += 4
    return lines + [""]


X86_MULS = ["vmulpd (%rdx),%ymm1,%ymm2", "vmulpd 0x20(%rdx),%ymm3,%ymm4"]
# A stack's loop: each signal's sample from a load and a lane copy.
X86_STACK = X86_MULS + ["vmovupd (%rdi),%xmm5", "vinsertf128 $0x1,%xmm5,%ymm5,%ymm5"]
CLEAN_STACK = stack(0, X86_STACK)
# Lane kernels of every layout, each with its slot stores.
CLEAN_LANES = (function(0, X86_MULS) + function(2, X86_MULS + ["vmovapd %ymm2,(%rax)"])
               + function(1, X86_MULS + ["vmovapd %ymm2,(%rax)", "vmovapd %ymm4,0x20(%rax)"]))
AARCH64_MULS = ["fmul   v2.2d, v1.2d, v3.2d", "fmul   v4.2d, v5.2d, v6.2d"]
ZMM_MULS = ["vmulpd (%rdx),%zmm17,%zmm2", "vmulpd 0x40(%rdx),%zmm30,%zmm4"]
# The kernels the fixtures name, and with a 512-bit one.
WITH_AVX512 = {"avx512": "zmm", "avx2": "ymm"}


def arm(body, stack_body=()):
    jump = "b.ne   1000 <x+0x0>  // b.any"
    return (function(0, AARCH64_MULS + body, jump=jump, isa="neon")
            + stack(0, AARCH64_MULS + list(stack_body), jump=jump, isa="neon"))

# (what, arch, listing, the fault's text or None for a pass)
CASES = [
    ("every layout keeps its stores", "x86_64", CLEAN_LANES + CLEAN_STACK, None),
    ("ymm spill", "x86_64",
     CLEAN_STACK + function(0, X86_MULS + ["vmovapd %ymm5,-0x40(%rsp)"]), "a spill"),
    ("zmm spill", "x86_64",
     CLEAN_STACK + function(0, X86_MULS + ["vmovapd %zmm5,-0x40(%rsp)"]), "a spill"),
    ("masked zmm spill", "x86_64",
     CLEAN_STACK + function(0, X86_MULS + ["vmovapd %zmm5,-0x40(%rsp){%k1}"]), "a spill"),
    ("slot store missing", "x86_64",
     CLEAN_STACK + function(0, X86_MULS) + function(2, X86_MULS), "a spill"),
    ("no slot-per-step block", "x86_64",
     CLEAN_STACK + function(0, X86_MULS) + function(2, X86_MULS + ["vmovapd %ymm2,(%rax)"]),
     "blocks of every kind"),
    ("fused", "x86_64",
     CLEAN_STACK + function(0, X86_MULS + ["vfmadd231pd %ymm1,%ymm2,%ymm3"]), "fused"),
    ("sample in parts", "x86_64", CLEAN_STACK
     + function(0, X86_MULS + ["vmovhpd 0x8(%rdi),%xmm0,%xmm0"], paired=True), "in parts"),
    ("only one kind of block", "x86_64", CLEAN_STACK + function(0, X86_MULS),
     "blocks of every kind"),
    ("aarch64 registers only", "aarch64", arm([]), None),
    ("aarch64 pair spill", "aarch64", arm(["stp    q0, q1, [sp, #32]"]),
     "a spill"),
    ("aarch64 fused", "aarch64", arm(["fmla   v2.2d, v1.2d, v3.2d"]),
     "fused"),
    ("stack spill", "x86_64",
     CLEAN_LANES + stack(0, X86_STACK + ["vmovapd %ymm7,-0x20(%rsp)"]), "a spill"),
    ("stack scalar spill", "x86_64",
     CLEAN_LANES + stack(0, X86_STACK + ["vmovsd %xmm14,-0x8(%rsp)"]), "a spill"),
    ("stack two-sample slots, samples from parts", "x86_64",
     CLEAN_LANES
     + stack(2, X86_MULS + ["vmovsd (%r8),%xmm5", "vmovhpd (%r9),%xmm5,%xmm5",
                            "vmovapd %ymm2,(%rax)"], spread=2), None),
    ("stack fused", "x86_64",
     CLEAN_LANES + stack(0, X86_STACK + ["vfmadd231pd %ymm1,%ymm2,%ymm3"]), "fused"),
    ("no recursion function", "x86_64",
     [line.replace("laneRecursion", "evalBlock") for line in CLEAN_LANES], "no laneRecursion"),
    ("aarch64 stack pair spill", "aarch64", arm([], ["stp    q0, q1, [sp, #32]"]), "a spill"),
    ("512-bit kernel on zmm", "x86_64",
     CLEAN_LANES + CLEAN_STACK + function(0, ZMM_MULS, isa="avx512"), None, WITH_AVX512),
    ("512-bit kernel split into ymm halves", "x86_64",
     CLEAN_LANES + CLEAN_STACK + function(0, X86_MULS, isa="avx512"), "not on zmm", WITH_AVX512),
    ("a kernel left out", "x86_64", CLEAN_LANES + CLEAN_STACK, "left out", WITH_AVX512),
]

FIXTURE_KERNELS = {"x86_64": {"avx2": "ymm"}, "aarch64": {"neon": "v"}}


def main():
    failed = 0
    for what, arch, lines, fault, *kernels in CASES:
        isa = dict(listing.ISAS[arch], registers=kernels[0] if kernels else FIXTURE_KERNELS[arch])
        failures, _ = listing.hot_loops(isa, lines, what)
        text = "\n".join(failures)
        ok = not failures if fault is None else fault in text
        if not ok:
            failed += 1
            print(f"FAIL {what}: expected {fault or 'a pass'}, got:\n{text or 'a pass'}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

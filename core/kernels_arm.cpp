// The lane kernel of simd_kernel.inc compiled for 64-bit ARM's Advanced SIMD
// (NEON), which every AArch64 CPU has: the module needs no special flags here
// either. One section per instruction set (listed in kernels.h), naming what
// the sections of kernels_x86.cpp name:
//   Lanes                  the vector of doubles one lane per bin runs in;
//   laneBudget             the widest block of each layout (LaneBudget in
//                          block_plan.h), which blockPlan splits bins by;
//   DFTPICK_LANE_TARGET    the target attribute its functions carry;
//   DFTPICK_LANE_REGISTER  the asm constraint of one Lanes register.
#if defined(__aarch64__)

// First: exact arithmetic for all of this file (its pragmas stay in the
// core's own files; core/dftpick.h, which callers include, has none).
#include "core/strict_fp.h"

#include <arm_neon.h>

#include <cstddef>
#include <utility>

#include "core/bin_formulas.h"
#include "core/block_plan.h"
#include "core/kernels.h"
#include "core/opaque.h"
#include "core/samples.h"
#include "core/scalar_kernel.h"

namespace dftpick::detail {

typedef double DoubleX2 __attribute__((vector_size(16)));

// 32 vector registers: fourteen vectors of state pairs (28 registers), the
// sample, one temporary, which also takes each coefficient on its way into
// a multiply (AArch64 multiplies read registers only), and the register a
// complex sample from split storage is assembled in; with fifteen, that
// layout spills. Fourteen independent steps in flight are more than the
// latency of one (multiply, subtract, add: 6 to 9 cycles on 2 to 4 vector
// pipes) asks for, so no wider block with s2 in memory. The barrier's "w" is
// any of v0-v31; "x" would confine the state to v0-v15 and spill.

namespace neon {
using Lanes = DoubleX2;
constexpr LaneBudget laneBudget{14, 0, 0};  // no block with s2 in memory
#if defined(__clang__)
#define DFTPICK_LANE_TARGET "neon"
#else
#define DFTPICK_LANE_TARGET "+simd"
#endif
#define DFTPICK_LANE_REGISTER "+w"
// The portable sines' exact products: every AArch64 CPU fuses.
#define DFTPICK_LANE_FMA_TARGET DFTPICK_LANE_TARGET
#define DFTPICK_LANE_FMA(a, b, c) ((Lanes)vfmaq_f64((float64x2_t)(c), (float64x2_t)(a), (float64x2_t)(b)))
#define DFTPICK_LANE_HAS_FMA() true
#include "core/simd_kernel.inc"
}  // namespace neon

// A caller's parts of blockBins bins are whole blocks of the widest width.
static_assert(blockBins % (widestBlock(neon::laneBudget) * neon::laneCount) == 0,
              "blockBins must be a whole number of the widest real (so complex) blocks");

}  // namespace dftpick::detail

#endif  // __aarch64__

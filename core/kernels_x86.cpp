// The lane kernel of simd_kernel.inc compiled for each x86-64 instruction
// set from the same source, with target attributes on its functions only:
// the module itself is built for the baseline and loads on any x86-64 CPU.
//
// One section per instruction set (listed in kernels.h), each naming:
//   Lanes                  the vector of doubles one lane per bin runs in;
//   laneBudget             the widest block of each layout (LaneBudget in
//                          block_plan.h), which blockPlan splits bins by;
//   DFTPICK_LANE_TARGET    the target attribute its functions carry;
//   DFTPICK_LANE_REGISTER  the asm constraint of one Lanes register.
#if defined(__x86_64__)

// First: exact arithmetic for all of this file (its pragmas stay in the
// core's own files; core/dftpick.h, which callers include, has none).
#include "core/strict_fp.h"

#include <immintrin.h>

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
typedef double DoubleX4 __attribute__((vector_size(32)));

// A step (multiply, subtract, add) takes about 9 cycles, while the two add
// ports take one vector step per cycle (two adds each): until about 9
// vectors are in flight, the latency bounds the speed. Seven vectors of
// state pairs, the sample and a temporary fill the 16 vector registers, so
// wider blocks keep s2 in L1: up to twelve vectors of s1, two samples and
// two temporaries, each vector taking two steps in a row, which writes and
// reads its slot once per two samples; or up to fourteen vectors of s1, the
// sample and a temporary, with a slot written every step. The plan takes
// the fourteen only where they save a pass over the signal (block_plan.h).

namespace avx2 {
using Lanes = DoubleX4;
constexpr LaneBudget laneBudget{7, 12, 14};
#define DFTPICK_LANE_TARGET "avx2"
#define DFTPICK_LANE_REGISTER "+x"
// The portable sines' exact products, on the CPUs with FMA (nearly all
// with AVX2).
#define DFTPICK_LANE_FMA_TARGET "avx2,fma"
#define DFTPICK_LANE_FMA(a, b, c) _mm256_fmadd_pd(a, b, c)
#define DFTPICK_LANE_HAS_FMA() __builtin_cpu_supports("fma")
// and their test of a mask's lanes in one instruction (a gather of the
// table's entries measured slower than loads by lane on AMD EPYC)
#define DFTPICK_LANE_FMA_ANY(m) (_mm256_movemask_pd((__m256d)(m)) != 0)
#include "core/simd_kernel.inc"
}  // namespace avx2

// SSE2 without the fourteen-vector slot blocks: with its two-operand
// instructions clang 14 spills one vector in their loop.
namespace sse2 {
using Lanes = DoubleX2;
constexpr LaneBudget laneBudget{7, 12, 0};
#define DFTPICK_LANE_TARGET "sse2"
#define DFTPICK_LANE_REGISTER "+x"
// The portable sines' exact products on the few CPUs with FMA but no AVX2.
#define DFTPICK_LANE_FMA_TARGET "sse2,fma"
#define DFTPICK_LANE_FMA(a, b, c) _mm_fmadd_pd(a, b, c)
#define DFTPICK_LANE_HAS_FMA() __builtin_cpu_supports("fma")
#define DFTPICK_LANE_FMA_ANY(m) (_mm_movemask_pd((__m128d)(m)) != 0)
#include "core/simd_kernel.inc"
}  // namespace sse2

// A caller's parts of blockBins bins are whole blocks of AVX2's widest width
// (SSE2's, 24 real bins, are not: a part then takes at most one pass more).
static_assert(blockBins % (widestBlock(avx2::laneBudget) * avx2::laneCount) == 0,
              "blockBins must be a whole number of the widest real (so complex) blocks");

}  // namespace dftpick::detail

#endif  // __x86_64__

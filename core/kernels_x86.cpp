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
typedef double DoubleX8 __attribute__((vector_size(64)));

// A step (multiply, subtract, add) takes about 9 cycles, while the two add
// ports take one vector step per cycle (two adds each): until about 9
// vectors are in flight, the latency bounds the speed. Seven vectors of
// state pairs, the sample and a temporary fill the 16 vector registers, so
// wider blocks keep s2 in L1: up to twelve vectors of s1, two samples and
// two temporaries, each vector taking two steps in a row, which writes and
// reads its slot once per two samples; or up to fourteen vectors of s1, the
// sample and a temporary, with a slot written every step. The plan takes
// the fourteen only where they save a pass over the signal (block_plan.h).

// The x86 kernels' step costs (StepPicos, stop_plan.h) were measured on an
// AMD EPYC of family 26 with AVX-512 under KVM, the stacks of
// bench/bench_cols.m's shapes on one thread. In four lanes the fewer a
// signal's vectors, the dearer each step; AVX-512's stacks keep their
// states in registers, which makes a signal's one or two vectors no
// dearer (but complex samples at four bins, one vector a signal: 0.73 ns
// a step, which the plan underestimates, so gives fewer threads).
namespace avx2 {
using Lanes = DoubleX4;
constexpr LaneBudget laneBudget{7, 12, 14};
#define DFTPICK_LANE_STEP_PICOS (StepPicos{280, 340, 420})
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
#define DFTPICK_LANE_STEP_PICOS (StepPicos{270, 260, 300})
#define DFTPICK_LANE_TARGET "sse2"
#define DFTPICK_LANE_REGISTER "+x"
// The portable sines' exact products on the few CPUs with FMA but no AVX2.
#define DFTPICK_LANE_FMA_TARGET "sse2,fma"
#define DFTPICK_LANE_FMA(a, b, c) _mm_fmadd_pd(a, b, c)
#define DFTPICK_LANE_HAS_FMA() __builtin_cpu_supports("fma")
#define DFTPICK_LANE_FMA_ANY(m) (_mm_movemask_pd((__m128d)(m)) != 0)
#include "core/simd_kernel.inc"
}  // namespace sse2

// AVX-512F: eight lanes and 32 registers (zmm0-31, which the barrier's "v"
// reaches; "x" would stop at zmm15). A block keeps both states of up to
// fourteen vectors in registers (28), beside the sample, one temporary and
// the register a complex sample from split storage is assembled in (with
// fifteen, clang's loop of those spills): more than the nine vectors in
// flight a 9-cycle step needs, with no slot traffic, and as few passes over
// a signal as AVX2's widest blocks give at half the lanes, so no block
// keeps s2 in memory (blocks of 16 to 24 vectors with s2 in L1, measured
// on an AMD EPYC of family 26, gained nothing: docs/performance.md). The
// stacks of many signals keep both states in registers too, up to twelve
// vectors and ten signals a stack, their coefficients read by the
// multiplies: on that CPU 13-32% faster than AVX2's widths in eight lanes
// (7 vectors, or 12 taking two samples each), at every stack of 5 to 48
// real or 3 to 20 complex bins measured. With eleven signals of one vector
// gcc 12 spilled at x86-64-v3 and -v4.
// Calls whose bins fit one AVX2 vector (four real, two complex) run the
// AVX2 kernel: eight lanes cannot shorten their one chain of steps (a call
// of two complex bins took 3-4% less in eight lanes there, four real ones
// the same), and their stacks, signals side by side in a vector, spilled.
namespace avx512 {
using Lanes = DoubleX8;
#define DFTPICK_LANE_STEP_PICOS (StepPicos{300, 260, 290})
constexpr LaneBudget laneBudget = avx512BlockBudget;
#define DFTPICK_LANE_STACK_BUDGET avx512StackBudget
#define DFTPICK_LANE_STACK_SIGNALS avx512StackSignals
#define DFTPICK_LANE_MEMORY_COEFFICIENTS
#define DFTPICK_LANE_TARGET "avx512f,avx512vl"
#define DFTPICK_LANE_REGISTER "+v"
// A complex sample's (re, im) into every lane pair in one instruction: by
// element, gcc builds the vector through the stack (eight stores a pass).
// (All lanes selected: the unmasked form's undefined source makes gcc warn.)
#define DFTPICK_LANE_REPEAT_PAIR(re, im) \
    ((Lanes)_mm512_maskz_broadcast_f32x4(0xffff, _mm_castpd_ps(_mm_setr_pd(re, im))))
#define DFTPICK_LANE_NARROW avx2
#define DFTPICK_LANE_NARROW_LANES avx2::laneCount
// The portable sines' exact products: AVX-512F has the fused forms.
#define DFTPICK_LANE_FMA_TARGET "avx512f,avx512vl"
#define DFTPICK_LANE_FMA(a, b, c) _mm512_fmadd_pd(a, b, c)
#define DFTPICK_LANE_HAS_FMA() true
#define DFTPICK_LANE_FMA_ANY(m) (_mm512_test_epi64_mask((__m512i)(m), (__m512i)(m)) != 0)
#include "core/simd_kernel.inc"
}  // namespace avx512

// A caller's parts of blockBins bins are whole blocks of AVX2's widest width
// (SSE2's, 24 real bins, are not: a part then takes at most one pass more).
static_assert(blockBins % (widestBlock(avx2::laneBudget) * avx2::laneCount) == 0,
              "blockBins must be a whole number of the widest real (so complex) blocks");

}  // namespace dftpick::detail

#endif  // __x86_64__

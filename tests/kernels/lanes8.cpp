// The AVX-512 kernel's lane logic on any AVX2 CPU: simd_kernel.inc compiled
// with vectors of eight doubles for an AVX2 target (the compiler runs each as
// two 256-bit halves) and the AVX-512 kernel's budgets, so that its lane
// counts, tails, padding, stacks and plan are tested on every machine. Its
// barrier holds each half in a register (DFTPICK_LANE_HALF). Its loops
// spill, since the plan counts 32 registers and AVX2 has 16, so no listing
// check reads it; the AVX-512 kernel's own loops are checked in the core.
// Unlike that kernel it runs every call itself: the calls that one hands to
// AVX2 (bins of at most one AVX2 vector) run the 8-lane code here too.
#include "tests/kernels/lanes8.h"

#if defined(__x86_64__)

// First of the core's headers: exact arithmetic for this file.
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

typedef double EightDoubles __attribute__((vector_size(64)));
typedef double FourDoubles __attribute__((vector_size(32)));
typedef long long EightWords __attribute__((vector_size(64)));

namespace lanes8 {
using Lanes = EightDoubles;

// The portable sines' fused products and their lane test, half by half.
[[gnu::always_inline]] inline __attribute__((target("avx2,fma"))) Lanes fusedHalves(Lanes a,
                                                                                   Lanes b,
                                                                                   Lanes c) {
    FourDoubles x[2], y[2], z[2];
    __builtin_memcpy(x, &a, sizeof a);
    __builtin_memcpy(y, &b, sizeof b);
    __builtin_memcpy(z, &c, sizeof c);
    x[0] = _mm256_fmadd_pd(x[0], y[0], z[0]);
    x[1] = _mm256_fmadd_pd(x[1], y[1], z[1]);
    __builtin_memcpy(&a, x, sizeof a);
    return a;
}
[[gnu::always_inline]] inline __attribute__((target("avx2"))) bool anyLane(EightWords m) {
    FourDoubles half[2];
    __builtin_memcpy(half, &m, sizeof m);
    return (_mm256_movemask_pd(half[0]) | _mm256_movemask_pd(half[1])) != 0;
}

constexpr LaneBudget laneBudget = avx512BlockBudget;
#define DFTPICK_LANE_STACK_BUDGET avx512StackBudget
#define DFTPICK_LANE_STACK_SIGNALS avx512StackSignals
#define DFTPICK_LANE_MEMORY_COEFFICIENTS
#define DFTPICK_LANE_TARGET "avx2"
#define DFTPICK_LANE_REGISTER "+x"
#define DFTPICK_LANE_HALF FourDoubles
#define DFTPICK_LANE_FMA_TARGET "avx2,fma"
#define DFTPICK_LANE_FMA(a, b, c) fusedHalves(a, b, c)
#define DFTPICK_LANE_HAS_FMA() __builtin_cpu_supports("fma")
#define DFTPICK_LANE_FMA_ANY(m) anyLane((EightWords)(m))
#include "core/simd_kernel.inc"
}  // namespace lanes8

}  // namespace dftpick::detail

std::vector<dftpick::detail::Kernel> dftpick::test::testOnlyKernels() {
    namespace k = detail::lanes8;
    return {{"lanes8_on_avx2", detail::cpuHasAvx2, k::evalBins, k::evalBinsStoppable, &k::shape,
             k::evalSignals, k::sharedCoefficients}};
}

#else

std::vector<dftpick::detail::Kernel> dftpick::test::testOnlyKernels() { return {}; }

#endif  // __x86_64__

// The kernels built into this module, and the choice among them.
//
// Every kernel computes the same bits as the plain scalar recursion; they
// differ only in speed and in what the CPU must support. The choice is made
// on every call from the CPU's feature bits (no state of our own), and tests
// can call each kernel directly.
#pragma once

#include <cstddef>

#include "core/bin_formulas.h"
#include "core/block_plan.h"
#include "core/dftpick.h"
#include "core/stop_plan.h"

namespace dftpick::detail {

// All k bins of the signal x into y; a real signal has x.im == nullptr.
// The views go by reference: passed by value they would travel through
// memory anyway (they are larger than two registers), and the copies cost a
// short call measurably.
using EvalBinsFn = void (*)(const ConstComplexView& x, std::size_t n, double step, RealView bins,
                            std::size_t k, const ComplexView& y);

// The same with checks (ChunkStop, stop_plan.h): one before each block and
// after every chunk samples of its recursion. False as soon as a check said
// stop; the bits of eval otherwise.
using EvalBinsStoppableFn = bool (*)(const ConstComplexView& x, std::size_t n, double step,
                                     RealView bins, std::size_t k, const ComplexView& y,
                                     const ChunkStop& stop);

// The m signals of n samples one after the other in x (signal s is
// x.from(s * n)), each at the k bins whose coefficients co[0, k) holds,
// k <= blockBins: the result of bin b of signal s into
// y.from(s * resultStride + b).
using EvalSignalsFn = void (*)(const ConstComplexView& x, std::size_t n, std::size_t m,
                               const BinCoefficients* co, std::size_t k, const ComplexView& y,
                               std::size_t resultStride);

// The coefficients of bins[0, k) with this step into co[0, k): the bits
// binCoefficients gives each, with the portable sines a vector at a time.
using BinCoefficientsFn = void (*)(RealView bins, std::size_t k, double step, BinCoefficients* co);

struct Kernel {
    const char* name;
    bool (*supported)();  // whether this CPU runs it
    EvalBinsFn eval;
    EvalBinsStoppableFn evalStoppable;
    const KernelShape* shape;  // what stopPlan needs to know of it
    EvalSignalsFn signals;
    BinCoefficientsFn coefficients;
};

// Fastest first; the last is the plain scalar recursion, which runs anywhere.
extern const Kernel kernels[];
extern const std::size_t kernelCount;

// The first kernel of the list that this CPU runs.
const Kernel& bestKernel();

// evalBinsStoppable on the given kernel, with the checks stopPlan places
// for it, for every k (the public function runs a lone bin beside the
// kernels, as evalBins does).
bool evalBinsStoppableWith(const Kernel& kernel, const ConstComplexView& signal, std::size_t n,
                           double step, RealView bins, std::size_t k, const ComplexView& out,
                           StopCheck check);

// Signals [0, m) one after the other (signal s at signals.from(s * n)) at
// the count <= blockBins bins of one part, whose coefficients co holds: the
// result of bin b of signal s into out.from(s * resultStride + b), with
// check asked between pieces of work as evalSignalsStoppable asks it (a
// non-null stop). False as soon as it said stop.
bool evalPartStoppable(const Kernel& kernel, const ConstComplexView& signals, std::size_t n,
                       std::size_t m, double step, RealView bins, const BinCoefficients* co,
                       std::size_t count, const ComplexView& out, std::size_t resultStride,
                       StopCheck check);

inline bool cpuRunsBaseline() { return true; }

// The lane kernels of this architecture, fastest first, each as
// X(namespace, whether this CPU runs it). Each one is a section of
// kernels_<arch>.cpp that compiles simd_kernel.inc into that namespace;
// adding an instruction set is one entry here and one section there.
#if defined(__x86_64__)
inline bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
// AVX-512F with VL (the kernel's target: without VL clang 19 keeps the
// sample's scalar loads in the lower sixteen registers and spills a state
// of complex blocks at -march=x86-64-v3; every AVX-512 CPU but the Xeon Phi
// has it), where the operating system also saves and restores the 512-bit
// state on a context switch: XCR0 (XGETBV) with the SSE and AVX state and
// the opmask registers, the upper halves of zmm0-15 and all of zmm16-31.
// The CPUID bits come from the compiler's runtime, which reads them once at
// load time (a CPUID in a virtual machine traps to the hypervisor); XGETBV
// is cheap, and legal once the runtime has seen OSXSAVE (it reports no
// AVX-512F without it).
inline constexpr unsigned xcr0Avx512State = 0x02 | 0x04 | 0x20 | 0x40 | 0x80;
inline bool cpuHasAvx512() {
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512vl")) return false;
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & xcr0Avx512State) == xcr0Avx512State;
}
// The 8-lane kernel's budgets (reasoned in kernels_x86.cpp), here so that
// the test-only 8-lane instance (tests/kernels) runs the same plan on AVX2.
inline constexpr LaneBudget avx512BlockBudget{14, 0, 0};
inline constexpr LaneBudget avx512StackBudget{13, 0, 0};
inline constexpr std::size_t avx512StackSignals = 10;
#define DFTPICK_LANE_KERNELS(X) \
    X(avx512, cpuHasAvx512)     \
    X(avx2, cpuHasAvx2)         \
    X(sse2, cpuRunsBaseline) /* in every x86-64 CPU */
#elif defined(__aarch64__)
#define DFTPICK_LANE_KERNELS(X) X(neon, cpuRunsBaseline) /* in every AArch64 CPU */
#else
#define DFTPICK_LANE_KERNELS(X)
#endif

#define DFTPICK_DECLARE_LANE_KERNEL(isa, supported)                                              \
    namespace isa {                                                                              \
    void evalBins(const ConstComplexView& x, std::size_t n, double step, RealView bins,         \
                  std::size_t k, const ComplexView& y);                                          \
    bool evalBinsStoppable(const ConstComplexView& x, std::size_t n, double step, RealView bins,\
                           std::size_t k, const ComplexView& y, const ChunkStop& stop);          \
    extern const KernelShape shape;                                                              \
    void evalSignals(const ConstComplexView& x, std::size_t n, std::size_t m,                    \
                     const BinCoefficients* co, std::size_t k, const ComplexView& y,             \
                     std::size_t resultStride);                                                  \
    void sharedCoefficients(RealView bins, std::size_t k, double step, BinCoefficients* co);     \
    }
DFTPICK_LANE_KERNELS(DFTPICK_DECLARE_LANE_KERNEL)
#undef DFTPICK_DECLARE_LANE_KERNEL

}  // namespace dftpick::detail

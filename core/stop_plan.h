// Where a stoppable evaluation (evalBinsStoppable) asks its caller whether to
// stop: a pure function of the signal length, the bin count, the storage and
// the kernel in use, so that it can be tested on its own (tests/kernels).
// Also the two ways a kernel instance takes its checks: NoStop, for the
// plain evalBins, where every check compiles away, and ChunkStop.
#pragma once

#include <cstddef>

#include "core/dftpick.h"
#include "core/sines.h"

namespace dftpick::detail {

// What a step takes on one core, in picoseconds (thread_plan.h): `many`
// where each signal has many vectors of bins (the kernel's multiply, add
// and subtract at their throughput), `oneReal` and `oneComplex` where it has
// one (or shares one with other signals): each sample's load and spread
// into the lanes, and each signal's chain of dependent steps, are then
// paid by that one vector. Between the two, v vectors a signal take
// many + (one - many) / v.
struct StepPicos {
    std::size_t many;
    std::size_t oneReal;
    std::size_t oneComplex;
};

// Whether k bins fit one vector of the given lanes (a complex bin takes two):
// the calls a kernel hands to its narrower one (narrowCall, simd_kernel.inc).
constexpr bool binsFitOneVector(std::size_t k, bool complex, std::size_t lanes) {
    return k * (complex ? 2 : 1) <= lanes;
}

// What the plan needs to know of a kernel. A step is one recursion step of
// one of its vectors (of one double for the scalar recursion): a block of u
// vectors takes u steps per sample.
struct KernelShape {
    std::size_t lanes;          // doubles per vector; 1 for the scalar recursion
    std::size_t widestBlock;    // vectors of its widest block; 1 for the scalar recursion
    std::size_t stepsPerCheck;  // the most steps between two checks
    std::size_t binSetUp;       // what a bin's angle, sine, cosine and correction cost, in steps
    StepPicos stepPicos;        // what a step takes on one core
    // The kernel that runs the calls whose bins fit one of its vectors, if
    // not this one (the AVX-512 kernel's narrowCall, simd_kernel.inc).
    const KernelShape* narrower = nullptr;
};

// About 0.4 ms between checks either way: an AVX2 step of 4 lanes takes about
// 0.36 ns (0.09 ns per real bin and sample), a step of the scalar recursion,
// one dependent multiply, subtract and add, about 3 ns. A bin's set-up with
// the C library's sines takes about 19 ns: some 53 AVX2 steps (counted as
// 64) or 6 scalar ones (8). The module's own sines (DFTPICK_PORTABLE_SINES)
// take longer, by what one sample at 20000 bins gives on both builds side
// by side (scripts/bench-sines, an AVX2 CPU with FMA): 1.2 times in 4-lane
// vectors (80 steps), 1.8 times in 2-lane ones (SSE2; NEON counted alike:
// 120), 4 times in the scalar code, which also sets up the lone bin (32).
inline constexpr std::size_t laneStepsPerCheck = std::size_t{1} << 20;
inline constexpr std::size_t scalarStepsPerCheck = std::size_t{1} << 17;

constexpr std::size_t laneBinSetUp(std::size_t lanes) {
#if DFTPICK_PORTABLE_SINES
    return lanes >= 4 ? 80 : 120;
#else
    (void)lanes;
    return 64;
#endif
}
inline constexpr std::size_t scalarBinSetUp = DFTPICK_PORTABLE_SINES ? 32 : 8;

// A step's time, low rather than high (the thread plan must not start threads
// for work smaller than it thinks): one vector step of a wide block keeps
// the add ports busy at about a cycle, 0.3 ns on the 3-4 GHz cores measured
// (dftpickcols' calls on one thread, bench/bench_cols.m); the scalar recursion runs one chain of
// dependent operations, about 3 ns. A kernel measured on its own hardware
// gives its own (kernels_x86.cpp); the others take this one.
inline constexpr StepPicos laneStepPicos{300, 300, 300};
inline constexpr StepPicos scalarStepPicos{3000, 3000, 3000};

constexpr KernelShape laneKernelShape(std::size_t lanes, std::size_t widestBlock,
                                      StepPicos picos = laneStepPicos,
                                      const KernelShape* narrower = nullptr) {
    return {lanes, widestBlock, laneStepsPerCheck, laneBinSetUp(lanes), picos, narrower};
}
inline constexpr KernelShape scalarShape{1, 1, scalarStepsPerCheck, scalarBinSetUp,
                                         scalarStepPicos, nullptr};

// Where the checks fall. A call is split into parts of partBins bins (the
// last one shorter), with a check before each part. With chunk == 0 a part
// runs whole, as evalBins runs it; otherwise there is one part and the
// kernel checks before each block (each bin, for the scalar recursion) and
// after every `chunk` samples of its recursion (an even number, so that
// the two-samples-per-pass loops resume with their states in the same
// roles).
struct StopPlan {
    std::size_t partBins;
    std::size_t chunk;
};

// The checks for k bins of an n-sample signal, complex or real, on the
// given kernel: whole parts while one budget of steps holds many bins
// (a multiple of blockBins and of the widest real block, so no block runs
// partly empty and no part takes a pass over the signal more than the whole
// list would), else checks within
// the kernel, at most stepsPerCheck steps of its widest block apart.
constexpr StopPlan stopPlan(std::size_t n, std::size_t k, bool complex,
                            const KernelShape& kernel) {
    if (k == 0) return {0, 0};
    const std::size_t lanesPerBin = complex ? 2 : 1;
    const std::size_t budget = kernel.stepsPerCheck;
    if (n <= budget) {
        // A bin's work in lanes' steps (one lane per bin and part): whole
        // numbers whatever the lane count.
        const std::size_t binWork = n * lanesPerBin + kernel.binSetUp * kernel.lanes;
        const std::size_t fit = budget * kernel.lanes / binWork;
        // All k at once, if their vectors, the last one partly empty, fit too.
        const std::size_t vectors = (k * lanesPerBin + kernel.lanes - 1) / kernel.lanes;
        if (fit >= k && vectors * n + k * kernel.binSetUp <= budget) return {k, 0};
        // Parts of whole widest blocks: on AVX-512 (fourteen vectors of
        // eight lanes, 112 real bins) parts of 56 bins ran blocks of seven
        // vectors, each waiting on its chain of steps (real signals of
        // 80000 samples at 280 bins took 1.27 times as long).
        const std::size_t widest = kernel.widestBlock * kernel.lanes;
        const std::size_t unit = (widest + blockBins - 1) / blockBins * blockBins;
        if (fit >= unit) return {fit / unit * unit, 0};
    }
    // The scalar recursion runs bin by bin: its block is one bin, a complex
    // one two steps per sample.
    const std::size_t blockSteps = kernel.lanes == 1 ? lanesPerBin : kernel.widestBlock;
    const std::size_t chunk = budget / blockSteps / 2 * 2;
    return {k, chunk < 2 ? 2 : chunk};
}

// A kernel instance without checks: every call below folds to nothing.
struct NoStop {
    static constexpr bool active = false;
    constexpr bool stop() const { return false; }
    // The end of the samples to run from j on before the next check.
    constexpr std::size_t chunkEnd(std::size_t, std::size_t n) const { return n; }
};

// A kernel instance that checks before each block and after every chunk
// samples of its recursion (StopPlan).
struct ChunkStop {
    static constexpr bool active = true;
    StopCheck check;
    std::size_t chunk;  // even, at least 2
    bool stop() const { return check.stop(check.context); }
    std::size_t chunkEnd(std::size_t j, std::size_t n) const {
        return n - j > chunk ? j + chunk : n;
    }
};

}  // namespace dftpick::detail

// How many threads a stack of signals (evalStack) runs on, and how its work
// is cut into units for them: a pure function of the stack's size, the
// kernel's shape and the threads asked for, so that it can be tested on its
// own (tests/test_threads.cpp).
//
// Threads are only worth their start. Starting one took 20-25 microseconds
// on the 15-core machines measured (a KVM guest; up to 40 loaded by other
// work), its join some 10 more, and the calling thread starts them one
// after the other, so the k-th worker begins k starts late. The plan takes
// the kernel's estimate of the call on one thread and picks the count whose
// modelled time is least, and only if that saves a tenth or more: a call
// is never slower for its threads, and calls below about 0.15 ms of work
// take none.
#pragma once

#include <cstddef>

#include "core/dftpick.h"
#include "core/stop_plan.h"
#include "core/strict_fp.h"

namespace dftpick::detail {

// A worker's start and join, in picoseconds: the slower end of the
// measured range, so that the plan errs towards fewer threads (dftpickcols
// on 205 x 390 complex at 8 bins, 0.07 ms on one thread, took 0.09 ms on
// two: its estimate is below what two threads save by a tenth).
inline constexpr double threadStartPicos = 50e6;

// The most threads one call runs on, the caller included: the bound of the
// caller's array of workers (any count asked for beyond it runs on this
// many).
inline constexpr std::size_t maxThreads = 256;

// Each thread takes units from a shared counter; a few units per thread
// even out threads that the system runs slower than others.
inline constexpr std::size_t unitsPerThread = 4;

// A part of a signal's bins split for threads holds a whole number of this
// many bins (a whole vector of any kernel, real or complex), at least one.
inline constexpr std::size_t binsPerVector = 8;

struct ThreadPlan {
    std::size_t threads;      // the caller included; 1: the caller alone
    std::size_t partBins;     // bins per unit, at most blockBins
    std::size_t unitSignals;  // signals per unit
};

// What a signal's own set-up costs (its views, the loads of its first
// samples, the stores of its results), in steps: about 4 ns, by
// dftpickcols on 64 x 20000 at 2 bins against 1024 x 2000 at 4 (0.35 and
// 0.73 ms on one AVX2 thread, the same vectors of the same steps).
inline constexpr double signalSetUpSteps = 12;

// The kernel that runs a stack of k bins: the given one, or the narrower
// one it hands calls whose bins fit one of those vectors.
inline const KernelShape& kernelFor(std::size_t k, bool complex, const KernelShape& kernel) {
    const KernelShape* narrower = kernel.narrower;
    return narrower != nullptr && binsFitOneVector(k, complex, narrower->lanes) ? *narrower
                                                                                : kernel;
}

// The work of one thread on the whole stack, in picoseconds: every signal's
// recursion at every bin, as the kernel's vectors hold them (stacks share
// vectors, so a part-empty vector is not counted), each result's final
// correction and store as a few samples' worth, and each signal's set-up;
// each step at its cost for as many vectors as a signal's bins take.
inline double singleThreadPicos(std::size_t n, std::size_t m, std::size_t k, bool complex,
                                const KernelShape& given) {
    const KernelShape& kernel = kernelFor(k, complex, given);
    const double lanesPerBin = complex ? 2.0 : 1.0;
    const double results = DFTPICK_MUL(static_cast<double>(m), static_cast<double>(k));
    const double perResult = DFTPICK_MUL(static_cast<double>(n), lanesPerBin) + 16.0;
    // (A quotient by a power of two is a product to the compiler, which it
    // would fuse with the sum: rounded() keeps it apart.)
    const double lanes = static_cast<double>(kernel.lanes);
    const double steps = rounded(DFTPICK_MUL(results, perResult) / lanes) +
                         DFTPICK_MUL(static_cast<double>(m), signalSetUpSteps) +
                         DFTPICK_MUL(static_cast<double>(k), static_cast<double>(kernel.binSetUp));
    const std::size_t perSignal = (k * (complex ? 2 : 1) + kernel.lanes - 1) / kernel.lanes;
    const std::size_t vectors = perSignal == 0 ? 1 : perSignal;
    const double many = static_cast<double>(kernel.stepPicos.many);
    const double one = static_cast<double>(complex ? kernel.stepPicos.oneComplex
                                                   : kernel.stepPicos.oneReal);
    const double picos = many + rounded((one - many) / static_cast<double>(vectors));
    return DFTPICK_MUL(steps, picos);
}

// The modelled time of work w on t threads: t - 1 workers begin one start
// apart, each working from its start on, the caller once all are started;
// together they finish w.
inline double threadedPicos(double w, std::size_t t) {
    const double td = static_cast<double>(t);
    const double starts = DFTPICK_MUL(threadStartPicos, td - 1.0);
    // Work done by time e: t * e - start * (1 + 2 + ... + (t - 1)) - starts.
    return (w + rounded(DFTPICK_MUL(starts, td) / 2.0) + starts) / td;
}

// The threads for m signals of n samples at k bins, at most `wanted` of them
// (0 counts as 1).
inline ThreadPlan threadPlan(std::size_t n, std::size_t m, std::size_t k, bool complex,
                             const KernelShape& kernel, std::size_t wanted) {
    const std::size_t partBins = k < blockBins ? k : blockBins;
    if (k == 0 || m == 0) return {1, partBins, m};
    const std::size_t cap = wanted == 0 ? 1 : wanted < maxThreads ? wanted : maxThreads;
    const double w = singleThreadPicos(n, m, k, complex, kernel);
    std::size_t threads = 1;
    double best = w;
    for (std::size_t t = 2; t <= cap; ++t) {
        const double time = threadedPicos(w, t);
        if (time < best) {
            best = time;
            threads = t;
        }
    }
    if (best > DFTPICK_MUL(0.9, w)) threads = 1;
    // Units: whole parts of blockBins bins, signals in ranges of some units
    // per thread; with fewer signals than threads, a signal's bins in
    // smaller parts, one per thread it has to feed.
    const std::size_t parts = (k + blockBins - 1) / blockBins;
    const std::size_t units = threads * unitsPerThread;
    if (threads == 1) return {1, partBins, m};
    if (m >= threads) {
        const std::size_t rangesWanted = (units + parts - 1) / parts;
        const std::size_t ranges = rangesWanted < m ? rangesWanted : m;
        return {threads, partBins, (m + ranges - 1) / ranges};
    }
    const std::size_t perSignal = (threads + m - 1) / m;
    std::size_t split = (k + perSignal - 1) / perSignal;
    split = (split + binsPerVector - 1) / binsPerVector * binsPerVector;
    if (split > partBins) split = partBins;
    const std::size_t splitUnits = m * ((k + split - 1) / split);
    return {splitUnits < threads ? splitUnits : threads, split, 1};
}

}  // namespace dftpick::detail

// First: exact arithmetic for all of this file (its pragmas stay in the
// core's own files; core/dftpick.h, which callers include, has none).
#include "core/strict_fp.h"

#include <cmath>

#include "core/dftpick.h"
#include "core/kernels.h"
#include "core/opaque.h"
#include "core/samples.h"
#include "core/scalar_kernel.h"
#include "core/sines.h"

namespace dftpick {

namespace detail {

#define DFTPICK_LIST_LANE_KERNEL(isa, supported) \
    {#isa, supported, isa::evalBins, isa::evalBinsStoppable, &isa::shape, isa::evalSignals, \
     isa::sharedCoefficients},
const Kernel kernels[] = {
    DFTPICK_LANE_KERNELS(DFTPICK_LIST_LANE_KERNEL)  // fastest first
    {"scalar", cpuRunsBaseline, evalBinsScalar, evalBinsScalarStoppable, &scalarShape,
     evalSignalsScalar, sharedCoefficientsScalar},
};
#undef DFTPICK_LIST_LANE_KERNEL
const std::size_t kernelCount = sizeof kernels / sizeof kernels[0];

const Kernel& bestKernel() {
    for (std::size_t i = 0; i + 1 < kernelCount; ++i) {
        if (kernels[i].supported()) return kernels[i];
    }
    return kernels[kernelCount - 1];
}

bool evalBinsStoppableWith(const Kernel& kernel, const ConstComplexView& signal, std::size_t n,
                           double step, RealView bins, std::size_t k, const ComplexView& out,
                           StopCheck check) {
    const StopPlan plan = stopPlan(n, k, signal.im != nullptr, *kernel.shape);
    if (plan.chunk != 0) {
        return kernel.evalStoppable(signal, n, step, bins, k, out, ChunkStop{check, plan.chunk});
    }
    for (std::size_t done = 0; done < k; done += plan.partBins) {
        if (check.stop(check.context)) return false;
        const std::size_t count = k - done < plan.partBins ? k - done : plan.partBins;
        kernel.eval(signal, n, step, bins.from(done), count, out.from(done));
    }
    return true;
}

}  // namespace detail

double binStep(std::size_t n) {
    // atan(1) * 8 is 2*pi to double precision; n converts as an unsigned count.
#if DFTPICK_PORTABLE_SINES
    return (detail::quarterPiRounded() * 8.0) / static_cast<double>(n);
#else
    return (std::atan(1.0) * 8.0) / static_cast<double>(n);
#endif
}

namespace {

// Both public overloads, inlined into each: a short call feels every layer
// between the caller and the recursion. One bin runs right here, before the
// choice of kernel, as lanes cannot speed it up.
[[gnu::always_inline]] inline void evalAnyBins(const ConstComplexView& signal, std::size_t n,
                                               double step, RealView bins, std::size_t k,
                                               const ComplexView& out) {
    if (k == 0) return;  // touches no view: any of them may be null
    if (k == 1 && n != 0) {
        // The numbers are captured by value: by reference, gcc keeps step
        // in memory, a store and reload on the way to the sine and cosine.
        const auto evalOne = [n, step, bin = bins[0], &out](const auto& samples, auto complex)
                                 __attribute__((always_inline)) {
            detail::evalLoneBin<complex>(samples, n, step, bin, out);
        };
        detail::withSamples<true>(signal, evalOne);
        return;
    }
    detail::bestKernel().eval(signal, n, step, bins, k, out);
}

}  // namespace

void evalBins(const ConstComplexView& signal, std::size_t n, double step, RealView bins,
              std::size_t k, const ComplexView& out) {
    evalAnyBins(signal, n, step, bins, k, out);
}

bool evalBinsStoppable(const ConstComplexView& signal, std::size_t n, double step, RealView bins,
                       std::size_t k, const ComplexView& out, StopCheck check) {
    if (k == 0) return true;  // touches no view, asks nothing
    const bool complex = signal.im != nullptr;
    if (k == 1 && n != 0) {
        const detail::StopPlan plan = detail::stopPlan(n, 1, complex, detail::scalarShape);
        bool finished = false;
        const auto evalOne = [&](const auto& samples, auto isComplex) {
            if (plan.chunk == 0) {
                finished = !check.stop(check.context) &&
                           detail::evalLoneBin<isComplex>(samples, n, step, bins[0], out);
            } else {
                finished = detail::evalLoneBin<isComplex>(samples, n, step, bins[0], out,
                                                          detail::ChunkStop{check, plan.chunk});
            }
        };
        detail::withSamples<true>(signal, evalOne);
        return finished;
    }
    return detail::evalBinsStoppableWith(detail::bestKernel(), signal, n, step, bins, k, out,
                                         check);
}

void evalBins(ConstSplitComplex signal, std::size_t n, double step, const double* bins,
              std::size_t k, SplitComplex out) {
    // The arrays' pointers pass through registers: left to itself, gcc
    // packs the two pointers into a vector through memory, a load that cannot be
    // forwarded from the two stores and so waits for all earlier work to
    // retire, which exposes this call's set-up instead of overlapping it.
    const double* xr = detail::opaque(signal.re);
    const double* xi = detail::opaque(signal.im);
    double* yr = detail::opaque(out.re);
    double* yi = detail::opaque(out.im);
    evalAnyBins(splitView(xr, xi), n, step, RealView{bins, 1}, k, splitView(yr, yi));
}

namespace {

// The work of one piece of evalSignalsStoppable, between two asks of the
// stop check, in steps of one bin's recursion over one sample: about 1.5 ms
// of real signals and 3 ms of complex ones with AVX2. Each result's own
// work (its correction and store) counts as a few samples, so that signals
// of one sample stop as soon as long ones.
constexpr std::size_t pieceWork = std::size_t{1} << 24;
constexpr std::size_t resultWork = 16;

bool neverStop(void*) noexcept { return false; }

// Whether one signal of n samples at count (> 0) bins is more than a piece
// on its own (divided, not multiplied: a whole list of bins times a long
// signal may not fit a size_t).
constexpr bool signalIsMoreThanAPiece(std::size_t n, std::size_t count) {
    return n + resultWork > pieceWork / count;
}

// Signals each more than a piece on their own: each one with the checks of
// evalBinsStoppable, within its recursion too (the same bits; its bins'
// coefficients are computed per signal, next to nothing beside so long a
// recursion).
bool evalEachSignalStoppable(const ConstComplexView& signals, std::size_t n, std::size_t m,
                             double step, RealView bins, std::size_t count,
                             const ComplexView& out, std::size_t resultStride, StopCheck check) {
    for (std::size_t s = 0; s < m; ++s) {
        if (!evalBinsStoppable(signals.from(s * n), n, step, bins, count,
                               out.from(s * resultStride), check)) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace detail {

bool evalPartStoppable(const Kernel& kernel, const ConstComplexView& signals, std::size_t n,
                       std::size_t m, double step, RealView bins, const BinCoefficients* co,
                       std::size_t count, const ComplexView& out, std::size_t resultStride,
                       StopCheck check) {
    if (signalIsMoreThanAPiece(n, count)) {
        return evalEachSignalStoppable(signals, n, m, step, bins, count, out, resultStride, check);
    }
    const std::size_t perSignal = count * (n + resultWork);
    const std::size_t perPiece = pieceWork / perSignal;  // signals
    for (std::size_t s = 0; s < m; s += perPiece) {
        // Also before the first piece: a stop asked for already is
        // answered before any work.
        if (check.stop(check.context)) return false;
        const std::size_t g = m - s < perPiece ? m - s : perPiece;
        kernel.signals(signals.from(s * n), n, g, co, count, out.from(s * resultStride),
                       resultStride);
    }
    return true;
}

}  // namespace detail

bool evalSignalsStoppable(const ConstComplexView& signals, std::size_t n, std::size_t m,
                          double step, RealView bins, std::size_t k, const ComplexView& out,
                          StopCheck check) {
    if (k == 0 || m == 0) return true;  // touches no view
    if (check.stop == nullptr) check = StopCheck{neverStop, nullptr};
    const detail::Kernel& kernel = detail::bestKernel();
    if (k > blockBins && signalIsMoreThanAPiece(n, k)) {
        // Each signal with all its bins is more than a piece: in the blocks
        // of the whole list (parts of blockBins are half of an AVX-512 block:
        // 65536 samples at 280 bins took 1.2 times as long in them).
        return evalEachSignalStoppable(signals, n, m, step, bins, k, out, k, check);
    }
    // The bins go in parts of blockBins, whose coefficients are computed
    // once and serve every signal; a part is a whole number of every
    // kernel's vectors, so signals with many bins run in the same blocks
    // as a call of evalBins per signal would.
    for (std::size_t first = 0; first < k; first += blockBins) {
        const std::size_t count = k - first < blockBins ? k - first : blockBins;
        detail::BinCoefficients co[blockBins];
        kernel.coefficients(bins.from(first), count, step, co);
        if (!detail::evalPartStoppable(kernel, signals, n, m, step, bins.from(first), co, count,
                                       out.from(first), k, check)) {
            return false;
        }
    }
    return true;
}

void evalSignals(const ConstComplexView& signals, std::size_t n, std::size_t m, double step,
                 RealView bins, std::size_t k, const ComplexView& out) {
    evalSignalsStoppable(signals, n, m, step, bins, k, out, StopCheck{nullptr, nullptr});
}

void evalBinsReal(const double* xr, std::size_t n, double step, const double* bins, std::size_t k,
                  double* yr, double* yi) {
    evalBins(splitView(xr, static_cast<const double*>(nullptr)), n, step, RealView{bins, 1}, k,
             splitView(yr, yi));
}

void evalBinsComplex(const double* xr, const double* xi, std::size_t n, double step,
                     const double* bins, std::size_t k, double* yr, double* yi) {
    evalBins(splitView(xr, xi), n, step, RealView{bins, 1}, k, splitView(yr, yi));
}

}  // namespace dftpick

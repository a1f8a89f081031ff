// First: exact arithmetic for all of this file (its pragmas stay in the
// core's own files; core/dftpick.h, which callers include, has none).
#include "core/strict_fp.h"

#include <cmath>

#include "core/dftpick.h"
#include "core/kernels.h"
#include "core/opaque.h"
#include "core/samples.h"
#include "core/scalar_kernel.h"

namespace dftpick {

namespace detail {

#define DFTPICK_LIST_LANE_KERNEL(isa, supported) \
    {#isa, supported, isa::evalBins, isa::evalSignals},
const Kernel kernels[] = {
    DFTPICK_LANE_KERNELS(DFTPICK_LIST_LANE_KERNEL)  // fastest first
    {"scalar", cpuRunsBaseline, evalBinsScalar, evalSignalsScalar},
};
#undef DFTPICK_LIST_LANE_KERNEL
const std::size_t kernelCount = sizeof kernels / sizeof kernels[0];

const Kernel& bestKernel() {
    for (std::size_t i = 0; i + 1 < kernelCount; ++i) {
        if (kernels[i].supported()) return kernels[i];
    }
    return kernels[kernelCount - 1];
}

}  // namespace detail

double binStep(std::size_t n) {
    // atan(1) * 8 is 2*pi to double precision; n converts as an unsigned count.
    return (std::atan(1.0) * 8.0) / static_cast<double>(n);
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

void evalBins(ConstSplitComplex signal, std::size_t n, double step, const double* bins,
              std::size_t k, SplitComplex out) {
    // The parts pass through registers: left to itself, gcc packs the two
    // pointers into a vector through the stack, a load that cannot be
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

bool stopAsked(const StopCheck& check) { return check.stop != nullptr && check.stop(check.context); }

}  // namespace

bool evalSignalsStoppable(const ConstComplexView& signals, std::size_t n, std::size_t m,
                          double step, RealView bins, std::size_t k, const ComplexView& out,
                          StopCheck check) {
    if (k == 0 || m == 0) return true;  // touches no view
    const detail::Kernel& kernel = detail::bestKernel();
    // The bins go in parts of blockBins, whose coefficients are computed
    // once and serve every signal; a part is a whole number of every
    // kernel's vectors, so signals with many bins run in the same blocks
    // as a call of evalBins per signal would.
    for (std::size_t first = 0; first < k; first += blockBins) {
        const std::size_t count = k - first < blockBins ? k - first : blockBins;
        detail::BinCoefficients co[blockBins];
        for (std::size_t b = 0; b < count; ++b) co[b] = detail::binCoefficients(bins[first + b], step);
        const std::size_t perSignal = count * (n + resultWork);
        const std::size_t group = perSignal >= pieceWork ? 1 : pieceWork / perSignal;
        for (std::size_t s = 0; s < m; s += group) {
            // Also before the first piece: a stop asked for already is
            // answered before any work.
            if (stopAsked(check)) return false;
            const std::size_t g = m - s < group ? m - s : group;
            kernel.signals(signals.from(s * n), n, g, co, count, out.from(s * k + first), k);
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

// The plain scalar recursion: the definition of every result, the fallback
// on machines without a faster kernel, and the oracle the faster kernels are
// tested against. Faster kernels must reproduce it bit for bit.
#pragma once

#include <cmath>
#include <cstddef>

#include "core/bin_formulas.h"
#include "core/dftpick.h"
#include "core/samples.h"
#include "core/stop_plan.h"
#include "core/strict_fp.h"

namespace dftpick::detail {

// One step of a bin's recursion over sample x that moves its states on by
// one (s1 the newest): every step of the plain recursion, and the step of
// an even count's last sample where a loop takes two per pass.
[[gnu::always_inline]] inline void stepOn(double a, double& s1, double& s2, double x) {
    const double t = recursionStep(a, s1, s2, x);
    s2 = s1;
    s1 = t;
}

// Bin b of a signal into out; n >= 1. The recursion starts from the first
// sample itself (s1 = x[0], s2 = +0), not from two zero states; a complex
// signal's real and imaginary parts run it side by side in a single pass.
// With checks (ChunkStop), one before the bin and one after every chunk of
// samples; false, and nothing written, when a check says stop.
template <bool Complex, class Samples, class Stop = NoStop>
inline bool recurseBin(const Samples& x, std::size_t n, BinCoefficients co, const ComplexView& out,
                       std::size_t b, const Stop& stop = {}) {
    double r1 = x.real(0);
    double r2 = 0.0;
    double i1 = 0.0;
    double i2 = 0.0;
    if constexpr (Complex) i1 = x.imag(0);
    for (std::size_t j = 1;;) {
        if (stop.stop()) return false;
        const std::size_t end = stop.chunkEnd(j, n);
        for (; j < end; ++j) {
            stepOn(co.a, r1, r2, x.real(j));
            if constexpr (Complex) stepOn(co.a, i1, i2, x.imag(j));
        }
        if (end >= n) break;
    }
    putBin<Complex>(out, b, co, r1, i1, r2, i2);
    return true;
}

// Whole lists of bins, one after the other. An empty signal (n == 0, which
// callers should not pass with bins) reads nothing and gives the empty sum.
// False as soon as a check says stop.
template <bool Complex, class Samples, class Stop = NoStop>
inline bool evalBinListScalar(const Samples& x, std::size_t n, double step, RealView bins,
                              std::size_t k, const ComplexView& out, const Stop& stop = {}) {
    for (std::size_t b = 0; b < k; ++b) {
        if (n == 0) {
            putResult(out, b, 0.0, 0.0);
        } else if (!recurseBin<Complex>(x, n, binCoefficients(bins[b], step), out, b, stop)) {
            return false;
        }
    }
    return true;
}

// One bin on its own, the public evalBins' path for k == 1. A single
// recursion is bound by the latency of its multiply, subtract and add in any
// form, so lanes would only add set-up; what matters is that nothing else
// sits on that chain. The loop takes two samples per pass and swaps the
// roles of the two states, since plain s2 = s1; s1 = t costs a register copy
// per sample (gcc emits it as a 1-cycle blend on the chain once AVX is on).
// The same operations as recurseBin. n >= 1.
// With checks (ChunkStop, whose chunks are even, so that every pass but
// the last takes a pair), one before the bin and one after every chunk.
template <bool Complex, class Samples, class Stop = NoStop>
[[gnu::always_inline]] inline bool evalLoneBin(const Samples& xs, std::size_t n, double step,
                                               double bin, const ComplexView& out,
                                               const Stop& stop = {}) {
    if (stop.stop()) return false;
    const BinCoefficients co = binCoefficients(bin, step);
    const double a = co.a;
    double r1 = xs.real(0);
    double r2 = 0.0;
    double i1 = 0.0;
    double i2 = 0.0;
    if constexpr (Complex) i1 = xs.imag(0);
    std::size_t j = 1;
    for (;;) {
        const std::size_t end = stop.chunkEnd(j, n);
        for (; j + 1 < end; j += 2) {
            r2 = rounded(recursionStep(a, r1, r2, xs.real(j)));
            if constexpr (Complex) i2 = rounded(recursionStep(a, i1, i2, xs.imag(j)));
            r1 = rounded(recursionStep(a, r2, r1, xs.real(j + 1)));
            if constexpr (Complex) i1 = rounded(recursionStep(a, i2, i1, xs.imag(j + 1)));
        }
        if (end >= n) break;
        if (stop.stop()) return false;
    }
    if (j < n) {
        stepOn(a, r1, r2, xs.real(j));
        if constexpr (Complex) stepOn(a, i1, i2, xs.imag(j));
    }
    putBin<Complex>(out, 0, co, r1, i1, r2, i2);
    return true;
}

// The scalar kernel over views of any layout.
inline void evalBinsScalar(const ConstComplexView& x, std::size_t n, double step, RealView bins,
                           std::size_t k, const ComplexView& y) {
    withSamples<true>(x, [n, step, bins, k, &y](const auto& samples, auto complex) {
        evalBinListScalar<complex>(samples, n, step, bins, k, y);
    });
}

// The same with checks (ChunkStop); false when one said stop.
inline bool evalBinsScalarStoppable(const ConstComplexView& x, std::size_t n, double step,
                                    RealView bins, std::size_t k, const ComplexView& y,
                                    const ChunkStop& stop) {
    bool finished = false;
    withSamples<true>(x, [n, step, bins, k, &y, &stop, &finished](const auto& samples,
                                                                  auto complex) {
        finished = evalBinListScalar<complex>(samples, n, step, bins, k, y, stop);
    });
    return finished;
}

// The coefficients many signals share (BinCoefficientsFn, kernels.h).
inline void sharedCoefficientsScalar(RealView bins, std::size_t k, double step,
                                     BinCoefficients* co) {
    for (std::size_t b = 0; b < k; ++b) co[b] = binCoefficients(bins[b], step);
}

// Many signals over views of any layout (EvalSignalsFn, kernels.h).
inline void evalSignalsScalar(const ConstComplexView& x, std::size_t n, std::size_t m,
                              const BinCoefficients* co, std::size_t k, const ComplexView& y,
                              std::size_t resultStride) {
    withSamples<true>(x, [=, &y](const auto& samples, auto complex) {
        for (std::size_t s = 0; s < m; ++s) {
            const ComplexView out = y.from(s * resultStride);
            for (std::size_t b = 0; b < k; ++b) {
                if (n == 0) {
                    putResult(out, b, 0.0, 0.0);
                } else {
                    recurseBin<complex>(samples.from(s * n), n, co[b], out, b);
                }
            }
        }
    });
}

// The same on plain split arrays: the oracle of the tests.
inline void evalBinsRealScalar(const double* xr, std::size_t n, double step, const double* bins,
                               std::size_t k, double* yr, double* yi) {
    evalBinListScalar<false>(StridedSamples{xr, nullptr, 1}, n, step, RealView{bins, 1}, k,
                             splitView(yr, yi));
}

inline void evalBinsComplexScalar(const double* xr, const double* xi, std::size_t n, double step,
                                  const double* bins, std::size_t k, double* yr, double* yi) {
    evalBinListScalar<true>(StridedSamples{xr, xi, 1}, n, step, RealView{bins, 1}, k,
                            splitView(yr, yi));
}

}  // namespace dftpick::detail

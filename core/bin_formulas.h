// What every kernel computes for a bin besides its recursion: the
// coefficients before it and the final correction after it, each written
// once here, so that every kernel gives the same bits by construction.
#pragma once

#include <cmath>
#include <cstddef>

#include "core/dftpick.h"
#include "core/samples.h"
#include "core/sines.h"
#include "core/strict_fp.h"

namespace dftpick::detail {

// What a bin needs besides the samples: S = sin(w), C = cos(w), A = C + C.
struct BinCoefficients {
    double s;
    double c;
    double a;
};

// A bin's angle: not 2*pi*(b-1)/n in one go.
[[gnu::always_inline]] inline double binAngle(double bin, double step) {
    return DFTPICK_MUL(bin - 1.0, step);
}

inline BinCoefficients binCoefficients(double bin, double step) {
    const double w = binAngle(bin, step);
#if DFTPICK_PORTABLE_SINES
    double s, c;
    sinCos(w, s, c);
    return BinCoefficients{s, c, c + c};
#else
    const double c = std::cos(w);
    return BinCoefficients{std::sin(w), c, c + c};
#endif
}

// Where a kernel takes each bin's coefficients from: computed from the bin
// numbers as it goes (one call of evalBins), or given, computed once for
// many signals. Both index from the first bin of a block.
struct CoefficientsOfBins {
    RealView bins;
    double step;
    BinCoefficients operator[](std::size_t b) const { return binCoefficients(bins[b], step); }
    CoefficientsOfBins from(std::size_t b) const { return {bins.from(b), step}; }
};
struct GivenCoefficients {
    const BinCoefficients* co;
    BinCoefficients operator[](std::size_t b) const { return co[b]; }
    GivenCoefficients from(std::size_t b) const { return {co + b}; }
};

// One step of a bin's recursion: ((A * s1) - s2) + x, the product rounded
// before the subtraction. The one place its grouping is written for
// doubles; the lane kernels write it once for their vectors.
[[gnu::always_inline]] inline double recursionStep(double a, double s1, double s2, double x) {
    return (DFTPICK_MUL(a, s1) - s2) + x;
}

// The one NaN every NaN result is written as: positive, quiet, no payload.
// Which NaN an operation gives is not fixed (x86 makes a negative one, ARM
// a positive one, and a NaN operand passes its sign and payload on, from
// whichever operand the compiler put first), so it would differ between
// builds, kernels and bin counts. Finite and infinite values pass as they are.
inline constexpr double oneNaN = __builtin_nan("");
[[gnu::always_inline]] inline double withOneNaN(double v) { return v != v ? oneNaN : v; }

// Result b of a view of the results (both parts present).
[[gnu::always_inline]] inline void putResult(const ComplexView& out, std::size_t b, double re,
                                             double im) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(b) * out.stride;
    out.re[at] = re;
    out.im[at] = im;
}

// Result b as (re, im) with one NaN. One test per result on the common path:
// re + im is NaN when either part is (or when they are opposite infinities).
[[gnu::always_inline]] inline void putFinished(const ComplexView& out, std::size_t b, double re,
                                               double im) {
    const double both = re + im;
    if (__builtin_expect(both != both, 0)) {
        re = withOneNaN(re);
        im = withOneNaN(im);
    }
    putResult(out, b, re, im);
}

// Result b into out from the last two states of a bin's recursion (s1 the
// newest): the one place their final grouping is written, for every kernel.
[[gnu::always_inline]] inline void putRealBin(const ComplexView& out, std::size_t b,
                                              const BinCoefficients& co, double s1, double s2) {
    putFinished(out, b, DFTPICK_MUL(co.c, s1) - s2, DFTPICK_MUL(co.s, s1));
}
[[gnu::always_inline]] inline void putComplexBin(const ComplexView& out, std::size_t b,
                                                 const BinCoefficients& co, double r1, double i1,
                                                 double r2, double i2) {
    putFinished(out, b, (DFTPICK_MUL(co.c, r1) - DFTPICK_MUL(co.s, i1)) - r2,
                (DFTPICK_MUL(co.c, i1) + DFTPICK_MUL(co.s, r1)) - i2);
}
// Either, by the signal (a real one's imaginary states unused).
template <bool Complex>
[[gnu::always_inline]] inline void putBin(const ComplexView& out, std::size_t b,
                                          const BinCoefficients& co, double r1, double i1,
                                          double r2, double i2) {
    if constexpr (Complex) {
        putComplexBin(out, b, co, r1, i1, r2, i2);
    } else {
        (void)i1;
        (void)i2;
        putRealBin(out, b, co, r1, r2);
    }
}

}  // namespace dftpick::detail

// How a kernel reads the samples of a signal view: one small struct per
// storage layout, each giving the real and imaginary part of sample j.
// Kernels are templates over these, so a layout whose parts sit side by
// side can be read with one wide load. Adding a layout is one struct here
// and one branch in each place where the layout of the signal view is
// picked: withSamples below (the scalar kernel and the public lone-bin
// path) and the lane kernels' entry point (simd_kernel.inc).
#pragma once

#include <cstddef>
#include <type_traits>

#include "core/dftpick.h"

namespace dftpick::detail {

// Parts at re[j * stride] and im[j * stride] (im unused for a real signal):
// two parallel arrays, or any other stride.
struct StridedSamples {
    const double* re;
    const double* im;
    std::ptrdiff_t stride;
    [[gnu::always_inline]] double real(std::size_t j) const {
        return re[static_cast<std::ptrdiff_t>(j) * stride];
    }
    [[gnu::always_inline]] double imag(std::size_t j) const {
        return im[static_cast<std::ptrdiff_t>(j) * stride];
    }
};

// (re, im) pairs, one after the other: the compiler sees the two parts of
// a sample side by side.
struct PairedSamples {
    const double* p;
    [[gnu::always_inline]] double real(std::size_t j) const { return p[2 * j]; }
    [[gnu::always_inline]] double imag(std::size_t j) const { return p[2 * j + 1]; }
};

inline bool isPaired(ConstComplexView x) { return x.stride == 2 && x.im == x.re + 1; }

inline StridedSamples stridedSamples(ConstComplexView x) { return {x.re, x.im, x.stride}; }

// Calls read(samples, std::bool_constant<complex>{}) with the layout struct
// that reads the signal view x. Contiguous parts, every host's real signal,
// come with the stride as a constant, which keeps the index multiply out of
// the loops. (The lane kernels pick in their own entry points: a lambda does
// not carry their target attribute.)
template <class Read>
[[gnu::always_inline]] inline void withSamples(const ConstComplexView& x, Read&& read) {
    if (x.im == nullptr) {
        if (x.stride == 1) {
            read(StridedSamples{x.re, nullptr, 1}, std::false_type{});
        } else {
            read(stridedSamples(x), std::false_type{});
        }
    } else if (isPaired(x)) {
        read(PairedSamples{x.re}, std::true_type{});
    } else if (x.stride == 1) {
        read(StridedSamples{x.re, x.im, 1}, std::true_type{});
    } else {
        read(stridedSamples(x), std::true_type{});
    }
}

// Result b of a view of the results (both parts present).
[[gnu::always_inline]] inline void putResult(const ComplexView& out, std::size_t b, double re,
                                             double im) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(b) * out.stride;
    out.re[at] = re;
    out.im[at] = im;
}

}  // namespace dftpick::detail

// How a kernel reads the samples of a signal view: one small struct per
// storage layout, each giving the real and imaginary part of sample j.
// Kernels are templates over these, so a layout whose parts sit side by
// side can be read with one wide load. Adding a layout is one struct here
// and one branch in the switch that picks it for a signal view,
// withSamples (with_samples.inc), which every kernel goes through.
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
    // The samples from j on.
    [[gnu::always_inline]] StridedSamples from(std::size_t j) const {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) * stride;
        return {re + at, im == nullptr ? nullptr : im + at, stride};
    }
};

// (re, im) pairs, one after the other: the compiler sees the two parts of
// a sample side by side.
struct PairedSamples {
    const double* p;
    [[gnu::always_inline]] double real(std::size_t j) const { return p[2 * j]; }
    [[gnu::always_inline]] double imag(std::size_t j) const { return p[2 * j + 1]; }
    [[gnu::always_inline]] PairedSamples from(std::size_t j) const { return {p + 2 * j}; }
};

inline bool isPaired(ConstComplexView x) { return x.stride == 2 && x.im == x.re + 1; }

inline StridedSamples stridedSamples(ConstComplexView x) { return {x.re, x.im, x.stride}; }

#define DFTPICK_SAMPLES_FN [[gnu::always_inline]] inline
#include "core/with_samples.inc"

}  // namespace dftpick::detail

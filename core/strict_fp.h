// Exact IEEE double arithmetic, whatever flags the including build uses.
//
// Every result of this module is defined bit for bit: each product, sum and
// difference is rounded to double before it is used again. Two things can
// silently break that, and both are stopped here rather than documented:
//   * value-changing optimisation flags (-ffast-math, -Ofast, ...): refused
//     at compile time, since no source-level trick survives them;
//   * contraction of a*b +- c into one fused multiply-add, which gcc does
//     at -march=native and clang does within an expression by default (and
//     across statements, ignoring every pragma, under -ffp-contract=fast).
//     DFTPICK_ROUNDED() passes a product through an empty asm statement: the
//     compiler must materialise the rounded product in a register and cannot
//     see through it, so nothing can fuse it with the following add.
#pragma once

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) ||   \
    defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) ||                        \
    defined(__NO_SIGNED_ZEROS__)
#error "dftpick: built with -ffast-math, -Ofast or a value-changing floating-point flag \
(-ffinite-math-only, -fassociative-math, -freciprocal-math, -fno-signed-zeros). \
Its results are defined bit for bit and need IEEE arithmetic: remove those flags."
#endif

#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0 && __FLT_EVAL_METHOD__ != -1
#error "dftpick: doubles are evaluated with excess precision (x87). Build with SSE2 \
floating point (-msse2 -mfpmath=sse) or for x86-64."
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#pragma fp_contract(off)
#pragma float_control(precise, on)
#endif

namespace dftpick::detail {

// Returns v unchanged, but as a value the optimiser cannot look into.
// Works for double and for any SIMD register type.
template <class T>
[[gnu::always_inline]] inline T rounded(T v) {
#if defined(__x86_64__) || defined(__i386__)
    __asm__("" : "+x"(v));
#elif defined(__aarch64__) || defined(__arm__)
    __asm__("" : "+w"(v));
#elif defined(__GNUC__)
    __asm__("" : "+g"(v));
#endif
    return v;
}

// Returns p unchanged, but as a pointer the optimiser knows nothing about:
// nothing read through it before this point is assumed to be still valid,
// and it is not rebuilt from where it came from.
template <class T>
[[gnu::always_inline]] inline T* opaque(T* p) {
    __asm__("" : "+r"(p));
    return p;
}

}  // namespace dftpick::detail

// A product that is rounded to double before anything else sees it.
#define DFTPICK_MUL(a, b) (::dftpick::detail::rounded((a) * (b)))

// Exact IEEE double arithmetic, whatever flags the including build uses.
//
// Every result of this module is defined bit for bit: each product, sum and
// difference is rounded to double before it is used again. Three things can
// silently break that, and all are stopped here rather than documented:
//   * value-changing optimisation flags (-ffast-math, -Ofast,
//     -ffinite-math-only, -fassociative-math, -freciprocal-math,
//     -fno-signed-zeros, -funsafe-math-optimizations): refused at compile
//     time wherever the compiler says they are on. gcc says so for all of
//     them (__GCC_IEC_559 drops to 0; gcc 12 adds a macro per flag); clang
//     only for -ffast-math/-Ofast (__FAST_MATH__) and -ffinite-math-only;
//   * clang's silent ones (reassociation, reciprocals, the sign of zeros,
//     approximate functions) are switched back off for the rest of the
//     translation unit by float_control(precise, on), which clang 11 and
//     later honour at file scope (clang 13 and 14 on x86 only; see below). That pragma also turns contraction within
//     an expression on, even under -ffp-contract=off; fp contract(off) right
//     after it turns it off again;
//   * contraction of a*b +- c into one fused multiply-add, which gcc does
//     at -march=native and clang does within an expression by default (and
//     across statements, ignoring every pragma, under -ffp-contract=fast).
//     DFTPICK_MUL() passes a product through an empty asm statement: the
//     compiler must materialise the rounded product in a register and cannot
//     see through it, so nothing can fuse it with the following add.
// -fno-math-errno and -fno-trapping-math change no value and are accepted.
// Include this header before any code that does arithmetic.
#pragma once

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) ||   \
    defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) ||                        \
    defined(__NO_SIGNED_ZEROS__) ||                                                         \
    (defined(__GNUC__) && !defined(__clang__) && defined(__GCC_IEC_559) && __GCC_IEC_559 == 0)
#error "dftpick: built with -ffast-math, -Ofast or a value-changing floating-point flag \
(-ffinite-math-only, -fassociative-math, -freciprocal-math, -fno-signed-zeros, \
-funsafe-math-optimizations). Its results are defined bit for bit and need IEEE arithmetic: \
remove those flags."
#endif

#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0 && __FLT_EVAL_METHOD__ != -1
#error "dftpick: doubles are evaluated with excess precision (x87). Build with SSE2 \
floating point (-msse2 -mfpmath=sse) or for x86-64."
#endif

#if defined(__clang__)
#if defined(__x86_64__) || defined(__i386__) || __clang_major__ >= 16
#pragma float_control(precise, on)
#else
// clang 13 and 14 take float_control on x86 only (elsewhere they ignore it
// with a warning). There reassociation is switched off by name, and
// reciprocals and the sign of zeros (-freciprocal-math, -fno-signed-zeros,
// which no macro announces) by exceptions(maytrap): operations that may trap
// are kept as written, with the same loops (scripts/test-levels compares
// the machine code with and without each flag).
#pragma clang fp reassociate(off)
#pragma clang fp exceptions(maytrap)
#endif
#pragma clang fp contract(off)
#elif defined(_MSC_VER)
#error "dftpick: MSVC is not supported (the sources use GCC-style target attributes and \
inline asm). Build with gcc or clang; on Windows with MinGW-w64."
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

}  // namespace dftpick::detail

// A product that is rounded to double before anything else sees it.
#define DFTPICK_MUL(a, b) (::dftpick::detail::rounded((a) * (b)))

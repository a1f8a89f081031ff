// The correctly rounded sine and cosine of sines.h: the scalar parts (the
// reduction of large angles, the slow path) and the fast path on the
// baseline's two-lane vectors, which sinCos runs.
// First: exact arithmetic for all of this file.
#include "core/strict_fp.h"

#include "core/sines.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/sines_table.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace dftpick::detail {

namespace {

using std::uint32_t;
using std::uint64_t;

// 256-bit fractions: value = sum f[i] 2^(32 i - 256), least significant limb first.
constexpr int fixedLimbs = 8;
using Fixed = uint32_t[fixedLimbs];

double bitsToDouble(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}
uint64_t doubleToBits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}
// 2^e for -1022 <= e <= 1023.
double powerOfTwo(int e) { return bitsToDouble(static_cast<uint64_t>(e + 1023) << 52); }

// Bits [pos, pos + 32) of the little-endian number p[0, n), zero outside it.
uint32_t bitsAt(const uint32_t* p, int n, int pos) {
    const auto limb = [&](int i) -> uint64_t { return i >= 0 && i < n ? p[i] : 0u; };
    const int i = pos >= 0 ? pos / 32 : -((31 - pos) / 32);
    const int off = pos - 32 * i;
    const uint64_t two = limb(i) | (limb(i + 1) << 32);
    return static_cast<uint32_t>(two >> off);
}

// a * (2/pi) * 2^shift for a = m 2^e (m < 2^53): the low 8 bits of its
// integer part into whole and its fraction, truncated to 256 bits, into
// fraction. Only the bits of 2/pi that reach the low 8 integer bits take
// part: higher ones give multiples of 256. Twelve limbs of them from there
// leave out less than 2^53 2^-344 < 2^-290.
void reduceByTwoOverPi(uint64_t m, int e, unsigned& whole, Fixed fraction) {
    constexpr int used = 12;
    int first = 0;
    while (e - 32 * (first + 1) >= 8) ++first;
    static_assert(sizeof sines::twoOverPi / sizeof sines::twoOverPi[0] >= 31 + used,
                  "2/pi must reach the largest doubles' exponents");
    uint32_t product[used + 2] = {};
    const uint32_t mPart[2] = {static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
    for (int h = 0; h < 2; ++h) {
        uint64_t carry = 0;
        for (int u = 0; u < used; ++u) {
            const uint64_t limb = sines::twoOverPi[first + used - 1 - u];
            const uint64_t x = limb * mPart[h] + product[u + h] + carry;
            product[u + h] = static_cast<uint32_t>(x);
            carry = x >> 32;
        }
        for (int u = used + h; carry != 0 && u < used + 2; ++u) {
            const uint64_t x = product[u] + carry;
            product[u] = static_cast<uint32_t>(x);
            carry = x >> 32;
        }
    }
    const int point = 32 * (first + used) - e;  // fraction bits of product
    whole = bitsAt(product, used + 2, point) & 255u;
    for (int i = 0; i < fixedLimbs; ++i) {
        fraction[i] = bitsAt(product, used + 2, point - 256 + 32 * i);
    }
}

bool isHalfOrMore(const Fixed f) { return (f[fixedLimbs - 1] >> 31) != 0; }

// f = 2^256 - f (mod 2^256).
void negate(Fixed f) {
    uint64_t carry = 1;
    for (int i = 0; i < fixedLimbs; ++i) {
        const uint64_t x = static_cast<uint64_t>(~f[i]) + carry;
        f[i] = static_cast<uint32_t>(x);
        carry = x >> 32;
    }
}

void add(Fixed f, const Fixed g) {
    uint64_t carry = 0;
    for (int i = 0; i < fixedLimbs; ++i) {
        const uint64_t x = static_cast<uint64_t>(f[i]) + g[i] + carry;
        f[i] = static_cast<uint32_t>(x);
        carry = x >> 32;
    }
}

void subtract(Fixed f, const Fixed g) {
    uint64_t borrow = 0;
    for (int i = 0; i < fixedLimbs; ++i) {
        const uint64_t x = static_cast<uint64_t>(f[i]) - g[i] - borrow;
        f[i] = static_cast<uint32_t>(x);
        borrow = (x >> 32) & 1u;
    }
}

// out = f g, truncated (out may be f or g).
void multiply(const Fixed f, const Fixed g, Fixed out) {
    uint32_t full[2 * fixedLimbs] = {};
    for (int i = 0; i < fixedLimbs; ++i) {
        uint64_t carry = 0;
        for (int k = 0; k < fixedLimbs; ++k) {
            const uint64_t x = static_cast<uint64_t>(f[i]) * g[k] + full[i + k] + carry;
            full[i + k] = static_cast<uint32_t>(x);
            carry = x >> 32;
        }
        full[i + fixedLimbs] = static_cast<uint32_t>(carry);
    }
    for (int i = 0; i < fixedLimbs; ++i) out[i] = full[i + fixedLimbs];
}

// f /= d, truncated.
void divide(Fixed f, uint32_t d) {
    uint64_t rest = 0;
    for (int i = fixedLimbs - 1; i >= 0; --i) {
        const uint64_t x = (rest << 32) | f[i];
        f[i] = static_cast<uint32_t>(x / d);
        rest = x % d;
    }
}

bool isZero(const Fixed f) {
    uint32_t any = 0;
    for (int i = 0; i < fixedLimbs; ++i) any |= f[i];
    return any == 0;
}

// The fraction f (nonzero) rounded to the nearest double, ties to even.
double roundedToDouble(const Fixed f) {
    int top = 32 * fixedLimbs - 1;
    while (((f[top / 32] >> (top % 32)) & 1u) == 0) --top;
    const int low = top - 52;  // the last bit kept
    uint64_t mantissa =
        (static_cast<uint64_t>(bitsAt(f, fixedLimbs, low + 32)) << 32) | bitsAt(f, fixedLimbs, low);
    mantissa &= (uint64_t{1} << 53) - 1;
    const bool half = ((bitsAt(f, fixedLimbs, low - 1)) & 1u) != 0;
    bool below = false;
    for (int pos = low - 33; pos > -32; pos -= 32) {
        uint32_t part = bitsAt(f, fixedLimbs, pos);
        if (pos + 32 > low - 1) part &= (uint32_t{1} << (low - 1 - pos)) - 1u;
        below = below || part != 0;
    }
    if (half && (below || (mantissa & 1u) != 0)) ++mantissa;
    // mantissa 2^(low - 256): every value here is above 2^-64, so low > 140.
    return static_cast<double>(mantissa) * powerOfTwo(low - 256);
}

// a = m 2^e with m < 2^53, for a finite a > 0 (normal or not).
void decompose(double a, uint64_t& m, int& e) {
    const uint64_t bits = doubleToBits(a);
    const int field = static_cast<int>(bits >> 52);
    m = bits & ((uint64_t{1} << 52) - 1);
    if (field != 0) {
        m |= uint64_t{1} << 52;
        e = field - 1075;
    } else {
        e = -1074;
    }
}

void twoSum(double a, double b, double& s, double& err) {
    s = a + b;
    const double bb = s - a;
    err = (a - (s - bb)) + (b - bb);
}
void split(double a, double& hi, double& lo) {
    const double t = DFTPICK_MUL(a, 134217729.0);
    hi = t - (t - a);
    lo = a - hi;
}

}  // namespace

ReducedAngle reduceLargeAngle(double a) {
    uint64_t m;
    int e;
    decompose(a, m, e);
    unsigned whole;
    Fixed f;
    reduceByTwoOverPi(m, e + 6, whole, f);  // a 128/pi = a (2/pi) 2^6
    int j = static_cast<int>(whole);
    bool negative = false;
    if (isHalfOrMore(f)) {
        j = (j + 1) & 255;
        negate(f);
        negative = true;
    }
    // f as a double-double (the limbs, exact, summed from the top: within
    // 2^-105 of f), times pi/128: within 2^-103 in all, below 2^-100.
    double hi = 0.0;
    double lo = 0.0;
    for (int i = fixedLimbs - 1; i >= 0; --i) {
        double err;
        twoSum(hi, DFTPICK_MUL(static_cast<double>(f[i]), powerOfTwo(32 * i - 256)), hi, err);
        lo += err;
    }
    twoSum(hi, lo, hi, lo);
    double hh, hl, ph, pl;
    split(hi, hh, hl);
    split(sines::stepHi, ph, pl);
    const double rh = DFTPICK_MUL(hi, sines::stepHi);
    const double err = ((DFTPICK_MUL(hh, ph) - rh) + DFTPICK_MUL(hh, pl) + DFTPICK_MUL(hl, ph)) +
                       DFTPICK_MUL(hl, pl);
    const double rl = err + (DFTPICK_MUL(hi, sines::stepLo) + DFTPICK_MUL(lo, sines::stepHi));
    return negative ? ReducedAngle{j, -rh, -rl} : ReducedAngle{j, rh, rl};
}

// The slow path: |w| = q pi/2 + x, |x| <= pi/4, with x from 256 bits of
// the fraction of |w| 2/pi (within 2^-255 after the product with pi/2 and
// its truncation), then sin x and cos x by their Taylor series in 256-bit
// fixed point, each term and sum truncated (at most 60 terms: within
// 2^-248 in all), and rounded to double exactly. The smallest |sin| or
// |cos| of a double at least 2^-27 is above 2^-64 (the doubles nearest a
// multiple of pi/2 stay farther than 2^-63 from it), so each value is
// within 2^-184 of its own size. So it rounds correctly every value that
// lies farther than 2^-184 of itself from a rounding boundary (the
// midpoint of two doubles); none lies on one, as sin and cos of a nonzero
// rational are irrational. That no double's sine or cosine comes within
// 2^-184 of a boundary is what this rests on: the exhaustive searches of
// V. Lefevre and J.-M. Muller ("Worst Cases for Correct Rounding of the
// Elementary Functions in Double Precision", ARITH 15, 2001, and
// Lefevre's later runs over the whole exponent range) establish it, and
// the hardest cases our own search finds (tests/sines) are far from it.
// The fast path's test sends every case within 2^-70 here.
void sinCosSlow(double w, double& s, double& c) {
    const double a = w < 0.0 ? -w : w;
    if (!(a - a == 0.0)) {
        s = c = a - a;
        return;
    }
    if (a < 0x1p-27) {
        s = w;
        c = 1.0;
        return;
    }
    uint64_t m;
    int e;
    decompose(a, m, e);
    unsigned whole;
    Fixed f;
    reduceByTwoOverPi(m, e, whole, f);
    unsigned quadrant = whole & 3u;
    bool xNegative = false;
    if (isHalfOrMore(f)) {
        quadrant = (quadrant + 1) & 3u;
        negate(f);
        xNegative = true;
    }
    // x = 2 f (pi/4), f <= 1/2
    Fixed x;
    multiply(f, sines::quarterPiFixed, x);
    {
        uint32_t carry = 0;
        for (int i = 0; i < fixedLimbs; ++i) {
            const uint32_t next = x[i] >> 31;
            x[i] = (x[i] << 1) | carry;
            carry = next;
        }
    }
    Fixed x2;
    multiply(x, x, x2);
    Fixed sinX, term;
    std::memcpy(sinX, x, sizeof sinX);
    std::memcpy(term, x, sizeof term);
    for (uint32_t n = 3;; n += 2) {
        multiply(term, x2, term);
        divide(term, (n - 1) * n);
        if (isZero(term)) break;
        if ((n / 2) % 2 == 1) {
            subtract(sinX, term);
        } else {
            add(sinX, term);
        }
    }
    Fixed cosX;  // 1 - x^2/2 + ..., from its complement below 1
    std::memcpy(term, x2, sizeof term);
    divide(term, 2);
    std::memcpy(cosX, term, sizeof cosX);
    for (uint32_t n = 4;; n += 2) {
        multiply(term, x2, term);
        divide(term, (n - 1) * n);
        if (isZero(term)) break;
        if ((n / 2) % 2 == 0) {
            subtract(cosX, term);
        } else {
            add(cosX, term);
        }
    }
    negate(cosX);

    const double sx = roundedToDouble(sinX);
    const double sinR = xNegative ? -sx : sx;
    const double cosR = roundedToDouble(cosX);
    double sa, ca;  // of |w|
    switch (quadrant) {
        case 0: sa = sinR; ca = cosR; break;
        case 1: sa = cosR; ca = -sinR; break;
        case 2: sa = -sinR; ca = -cosR; break;
        default: sa = -cosR; ca = sinR; break;
    }
    s = w < 0.0 ? -sa : sa;
    c = ca;
}

namespace baseline {

typedef double SineLanes2 __attribute__((vector_size(16)));
using Lanes = SineLanes2;
#define DFTPICK_SINES_FN [[gnu::always_inline]] inline
#if defined(__x86_64__) || defined(__i386__)
#define DFTPICK_SINES_REGISTER "+x"
#elif defined(__aarch64__) || defined(__arm__)
#define DFTPICK_SINES_REGISTER "+w"
#else
#define DFTPICK_SINES_REGISTER "+g"
#endif
#include "core/sine_lanes.inc"
#undef DFTPICK_SINES_FN
#undef DFTPICK_SINES_REGISTER

}  // namespace baseline

// The same with the exact products from fused multiply-adds, where the CPU
// has them (every AArch64 one; on x86-64, checked on each call), out of line
// in namespace fusedSines, the one place of the core that may fuse
// (tests/kernels/listing.py).
#if defined(__x86_64__) || defined(__aarch64__)
namespace fusedSines {

using Lanes = baseline::SineLanes2;
#if defined(__x86_64__)
#define DFTPICK_SINES_FN [[gnu::always_inline]] inline __attribute__((target("fma")))
#define DFTPICK_SINES_REGISTER "+x"
#define DFTPICK_SINES_FMA(a, b, c) _mm_fmadd_pd(a, b, c)
#define DFTPICK_SINES_ENTRY [[gnu::noinline]] __attribute__((target("fma")))
#else
#define DFTPICK_SINES_FN [[gnu::always_inline]] inline
#define DFTPICK_SINES_REGISTER "+w"
#define DFTPICK_SINES_FMA(a, b, c) \
    ((Lanes)vfmaq_f64((float64x2_t)(c), (float64x2_t)(a), (float64x2_t)(b)))
#define DFTPICK_SINES_ENTRY [[gnu::noinline]]
#endif
#include "core/sine_lanes.inc"
#undef DFTPICK_SINES_FN
#undef DFTPICK_SINES_REGISTER
#undef DFTPICK_SINES_FMA

DFTPICK_SINES_ENTRY bool sinCosOfOne(double w, double& s, double& c) {
    Lanes vs, vc;
    const bool slow = laneSinCos(Lanes{w, 0.0}, vs, vc);
    s = vs[0];
    c = vc[0];
    return slow;
}
#undef DFTPICK_SINES_ENTRY

}  // namespace fusedSines
#endif

// One angle in the first lane; the second holds 0, which takes neither the
// reduction of large angles nor the slow path (both run lane by lane), so
// that a lone angle pays for them once.
bool sinCosFast(double w, double& s, double& c) {
#if defined(__aarch64__)
    return !fusedSines::sinCosOfOne(w, s, c);
#else
#if defined(__x86_64__)
    if (__builtin_cpu_supports("fma")) return !fusedSines::sinCosOfOne(w, s, c);
#endif
    baseline::Lanes vs, vc;
    const bool slow = baseline::laneSinCos(baseline::Lanes{w, 0.0}, vs, vc);
    s = vs[0];
    c = vc[0];
    return !slow;
#endif
}

void sinCos(double w, double& s, double& c) { (void)sinCosFast(w, s, c); }

double quarterPiRounded() { return sines::quarterPi; }

}  // namespace dftpick::detail

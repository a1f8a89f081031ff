// A search for the angles whose sine or cosine lies nearest a rounding
// boundary (the midpoint of two doubles), among the angles the module
// meets ((b - 1) * step for many n, whole, half, quarter and random bins)
// and random doubles of every exponent from 2^-26 up: with MPFR at 320
// bits, each candidate's distance from the nearest midpoint, in ulps of the
// value. Prints the hardest ones as lines "KIND BITS DISTANCE" (KIND sin or
// cos, BITS the angle's, DISTANCE as log2 of ulps); scripts/find-hard-sines
// runs it and writes tests/sines/searched_cases.inc from them.
//
// usage: find_hard_cases COUNT SEED KEEP
#include <mpfr.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Candidate {
    double distance;  // log2 of ulps from the nearest midpoint
    double angle;
    bool cosine;
};

std::uint64_t bitsOf(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// The module's angle of bin b at n samples, in its own roundings: the
// step (2 pi rounded, over n) and (b - 1) * step, each rounded once.
double moduleAngle(std::mt19937_64& rng) {
    const double n = static_cast<double>(1 + rng() % (1u << 20));
    const double step = (0x1.921fb54442d18p-1 * 8.0) / n;
    double b;
    switch (rng() % 4) {
        case 0: b = static_cast<double>(rng() % (1u << 22)); break;
        case 1: b = static_cast<double>(rng() % (1u << 22)) + 0.5; break;
        case 2: b = static_cast<double>(rng() % (1u << 22)) + 0.25 * static_cast<double>(1 + rng() % 3); break;
        default: b = std::ldexp(static_cast<double>(rng() >> 11), -53) * 4194304.0; break;
    }
    volatile double product = (b - 1.0) * step;  // rounded, never fused
    return product;
}

double anyExponentAngle(std::mt19937_64& rng) {
    const int e = -26 + static_cast<int>(rng() % (1023 + 27));
    const double f = 1.0 + std::ldexp(static_cast<double>(rng() >> 12), -52);
    return std::ldexp(f, e);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: find_hard_cases COUNT SEED KEEP\n");
        return 2;
    }
    const long count = std::atol(argv[1]);
    std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
    const std::size_t keep = static_cast<std::size_t>(std::atol(argv[3]));
    mpfr_t x, s, c, v, u;
    mpfr_inits2(320, x, s, c, v, u, static_cast<mpfr_ptr>(nullptr));
    std::vector<Candidate> best;
    for (long i = 0; i < count; ++i) {
        const double w = i % 2 == 0 ? moduleAngle(rng) : anyExponentAngle(rng);
        if (!(std::fabs(w) >= 0x1p-26) || !std::isfinite(w)) continue;
        mpfr_set_d(x, w, MPFR_RNDN);
        mpfr_sin_cos(s, c, x, MPFR_RNDN);
        for (int which = 0; which < 2; ++which) {
            mpfr_abs(v, which == 0 ? s : c, MPFR_RNDN);
            if (mpfr_zero_p(v)) continue;
            // v / ulp(v) - floor - 1/2: the offset from the midpoint, in ulps
            const long e = mpfr_get_exp(v);  // v in [2^(e-1), 2^e)
            mpfr_mul_2si(u, v, 53 - e, MPFR_RNDN);  // in [2^52, 2^53)
            mpfr_frac(u, u, MPFR_RNDN);
            mpfr_sub_d(u, u, 0.5, MPFR_RNDN);
            mpfr_abs(u, u, MPFR_RNDN);
            const double d = mpfr_zero_p(u) ? -400.0 : std::log2(mpfr_get_d(u, MPFR_RNDN));
            if (best.size() < keep || d < best.back().distance) {
                best.push_back({d, w, which == 1});
                std::sort(best.begin(), best.end(),
                          [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
                if (best.size() > keep) best.pop_back();
            }
        }
    }
    mpfr_clears(x, s, c, v, u, static_cast<mpfr_ptr>(nullptr));
    for (const Candidate& h : best) {
        std::printf("%s 0x%016" PRIx64 " %.2f\n", h.cosine ? "cos" : "sin", bitsOf(h.angle),
                    h.distance);
    }
    return 0;
}

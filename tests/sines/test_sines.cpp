// The module's own sine and cosine (core/sines.h) against MPFR's correctly
// rounded ones, bit for bit: random angles of the module's range and of
// every exponent, hard cases found by construction and by search
// (searched_cases.inc, scripts/find-hard-sines), the edges (zeros,
// subnormals, the largest doubles, NaN, Inf), through the scalar function,
// its slow path alone, and every lane kernel this CPU runs (a one-sample
// signal of 1 gives each bin's cosine and sine as its result). Counts how
// often the slow path runs: every path must be taken.
//
// usage: test_sines [RANDOM_COUNT]   (default 10^7)
#include <mpfr.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/dftpick.h"
#include "core/kernels.h"
#include "core/sines.h"
#include "tests/kernels/lanes8.h"

namespace {

std::uint64_t bitsOf(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
double fromBits(std::uint64_t u) {
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}
bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b);
}

// MPFR's sin and cos of w rounded to nearest double, subnormals included.
struct Reference {
    mpfr_t x, s, c;
    Reference() {
        mpfr_set_emin(-1073);  // the exponent range of doubles, so that
        mpfr_set_emax(1024);   // subnormalize rounds as a double would
        mpfr_inits2(53, x, s, c, static_cast<mpfr_ptr>(nullptr));
    }
    ~Reference() { mpfr_clears(x, s, c, static_cast<mpfr_ptr>(nullptr)); }
    void operator()(double w, double& sw, double& cw) {
        mpfr_set_d(x, w, MPFR_RNDN);
        const int t = mpfr_sin_cos(s, c, x, MPFR_RNDN);
        // mpfr_sin_cos's ternary packs both values' (0: exact, 1: up, 2: down)
        const int ts = t & 3, tc = (t >> 2) & 3;
        auto signed3 = [](int v) { return v == 0 ? 0 : v == 1 ? 1 : -1; };
        mpfr_subnormalize(s, signed3(ts), MPFR_RNDN);
        mpfr_subnormalize(c, signed3(tc), MPFR_RNDN);
        sw = mpfr_get_d(s, MPFR_RNDN);
        cw = mpfr_get_d(c, MPFR_RNDN);
    }
};

struct Tally {
    const char* what;
    long checked = 0;
    long wrong = 0;
    long slow = 0;
    void check(double w, double s, double c, double rs, double rc) {
        ++checked;
        if (same(s, rs) && same(c, rc)) return;
        if (++wrong <= 10) {
            std::printf("%s: w = %a: sin %a (MPFR %a), cos %a (MPFR %a)\n", what, w, s, rs, c,
                        rc);
        }
    }
    bool countsSlowPath = true;  // the lane kernels' uses are not counted
    bool report() const {
        if (countsSlowPath) {
            std::printf("%-44s %9ld angles, %ld wrong, slow path %ld\n", what, checked, wrong, slow);
        } else {
            std::printf("%-44s %9ld angles, %ld wrong\n", what, checked, wrong);
        }
        return wrong == 0;
    }
};

// Doubles whose sine or cosine lies within about 2^-40 ulp of a rounding
// boundary, by construction: for small x, sin x = x - x^3/6 + x^5/120 sits
// d(x) = x^3/6 - x^5/120 below x, and cos x = 1 - x^2/2 + x^4/24 sits
// x^2/2 - x^4/24 below 1. Where d, in ulps of the result, is an integer and
// a half, the value is a midpoint; d changes by only x^2/2 (or 2x^2) ulps
// from one double to the next, so the double nearest the exact solution
// leaves the value that close to the midpoint. Solved by Newton's method in
// MPFR, for several binades and ulp counts, with both neighbours.
std::vector<double> constructedHardCases() {
    std::vector<double> out;
    mpfr_t x, f, df, t, target;
    mpfr_inits2(300, x, f, df, t, target, static_cast<mpfr_ptr>(nullptr));
    for (int kind = 0; kind < 2; ++kind) {
        for (int e = -26; e <= -12; ++e) {
            for (int q = 0; q < 7; ++q) {
                // x in [2^e, 2^(e+1)), the ulp of sin x is 2^(e-52); of cos x, 2^-53.
                const double start = std::ldexp(1.0 + q / 7.0, e);
                double d0 = kind == 0 ? start * start * start / 6.0 : start * start / 2.0;
                const double ulp = kind == 0 ? std::ldexp(1.0, e - 52) : std::ldexp(1.0, -53);
                const double halves = std::floor(d0 / ulp) + 0.5;
                if (kind == 1 && start < 0x1p-26) continue;  // cos rounds to 1 there
                mpfr_set_d(target, halves, MPFR_RNDN);
                mpfr_mul_d(target, target, ulp, MPFR_RNDN);
                mpfr_set_d(x, start, MPFR_RNDN);
                for (int it = 0; it < 60; ++it) {
                    // f = d(x) - target with the true d: x - sin x, or 1 - cos x
                    if (kind == 0) {
                        mpfr_sin(t, x, MPFR_RNDN);
                        mpfr_sub(f, x, t, MPFR_RNDN);
                        mpfr_cos(df, x, MPFR_RNDN);
                        mpfr_ui_sub(df, 1, df, MPFR_RNDN);
                    } else {
                        mpfr_cos(t, x, MPFR_RNDN);
                        mpfr_ui_sub(f, 1, t, MPFR_RNDN);
                        mpfr_sin(df, x, MPFR_RNDN);
                    }
                    mpfr_sub(f, f, target, MPFR_RNDN);
                    mpfr_div(f, f, df, MPFR_RNDN);
                    mpfr_sub(x, x, f, MPFR_RNDN);
                }
                const double near = mpfr_get_d(x, MPFR_RNDN);
                for (double v : {std::nextafter(near, 0.0), near, std::nextafter(near, 1.0)}) {
                    out.push_back(v);
                    out.push_back(-v);
                }
            }
        }
    }
    mpfr_clears(x, f, df, t, target, static_cast<mpfr_ptr>(nullptr));
    return out;
}

// The edges: zeros, subnormals, the small-angle threshold, the reduction's
// switch at 2^21, the doubles nearest multiples of pi/2 (sine or cosine
// nearly 0) small and huge, the largest doubles, NaN and the infinities.
std::vector<double> edgeCases() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> out = {0.0,
                               -0.0,
                               std::numeric_limits<double>::denorm_min(),
                               fromBits(0x000fffffffffffffu),
                               fromBits(0x0000000123456789u),
                               std::numeric_limits<double>::min(),
                               0x1p-27,
                               std::nextafter(0x1p-27, 0.0),
                               0x1p-26,
                               0x1p21,
                               std::nextafter(0x1p21, 0.0),
                               std::nextafter(0x1p21, inf),
                               std::numeric_limits<double>::max(),
                               std::nextafter(std::numeric_limits<double>::max(), 0.0),
                               0x1p1023,
                               0x1.921fb54442d18p+0,  // pi/2 rounded: cos 0x1.1a62633145c07p-54
                               0x1.921fb54442d18p+1,
                               inf,
                               std::numeric_limits<double>::quiet_NaN()};
    mpfr_t t, k;
    mpfr_inits2(2200, t, k, static_cast<mpfr_ptr>(nullptr));
    for (int e = 0; e <= 1020; e += 3) {
        // the doubles around (round(2^e / (pi/2))) pi/2
        mpfr_const_pi(t, MPFR_RNDN);
        mpfr_div_2ui(t, t, 1, MPFR_RNDN);
        mpfr_set_d(k, std::ldexp(1.0, e), MPFR_RNDN);
        mpfr_div(k, k, t, MPFR_RNDN);
        mpfr_rint(k, k, MPFR_RNDN);
        for (int dk = -1; dk <= 1; ++dk) {
            mpfr_add_si(k, k, dk, MPFR_RNDN);
            mpfr_mul(k, k, t, MPFR_RNDN);
            const double v = mpfr_get_d(k, MPFR_RNDN);
            mpfr_div(k, k, t, MPFR_RNDN);
            mpfr_rint(k, k, MPFR_RNDN);
            mpfr_sub_si(k, k, dk, MPFR_RNDN);
            for (double x : {std::nextafter(v, 0.0), v, std::nextafter(v, inf)}) {
                out.push_back(x);
            }
        }
    }
    mpfr_clears(t, k, static_cast<mpfr_ptr>(nullptr));
    const std::size_t positive = out.size();
    for (std::size_t i = 0; i < positive; ++i) out.push_back(-out[i]);
    return out;
}

// Angles as the module makes them: (b - 1) * step for steps of many n,
// whole, quarter and random bins, near and far.
double moduleAngle(std::mt19937_64& rng) {
    const std::uint64_t n = 1 + rng() % (std::uint64_t{1} << (1 + rng() % 30));
    const double step = (0x1.921fb54442d18p-1 * 8.0) / static_cast<double>(n);
    const double span = std::ldexp(static_cast<double>(n), static_cast<int>(rng() % 12));
    double b = std::uniform_real_distribution<double>(-span, span)(rng);
    switch (rng() % 4) {
        case 0: b = std::round(b); break;
        case 1: b = std::round(b * 4.0) / 4.0; break;
        default: break;
    }
    return (b - 1.0) * step;
}

// Any double but NaN: random bits, so every exponent alike.
double anyDouble(std::mt19937_64& rng) {
    for (;;) {
        const double v = fromBits(rng());
        if (!std::isnan(v)) return v;
    }
}

// The hardest cases of our own search (scripts/find-hard-sines): a sine or
// cosine within about 2^-24 ulp of the midpoint of two doubles, far inside
// the fast path's doubt (2^-70 of the value, some 2^-17 ulp), so each one
// must be decided by the slow path.
struct SearchedCase {
    const char* kind;  // "sin" or "cos": which one is hard
    std::uint64_t bits;
    double distance;  // log2 of ulps from the midpoint
};
constexpr SearchedCase searchedCases[] = {
#include "searched_cases.inc"
};

void checkScalar(Tally& tally, Reference& ref, double w) {
    double s, c, rs, rc;
    if (!dftpick::detail::sinCosFast(w, s, c)) ++tally.slow;
    ref(w, rs, rc);
    tally.check(w, s, c, rs, rc);
}

#if DFTPICK_PORTABLE_SINES
// Through a kernel: bins w + 1 with step 1 give the angles RN(b - 1).
// In calls of perCall bins (0: all in one call): a call of one vector of
// bins or fewer computes its sines alone, without a second vector beside.
void checkKernel(Tally& tally, Reference& ref, const dftpick::detail::Kernel& kernel,
                 const std::vector<double>& angles, std::size_t perCall = 0) {
    std::vector<double> bins, yr(angles.size()), yi(angles.size());
    for (double w : angles) bins.push_back(w + 1.0);
    const double one = 1.0;
    const std::size_t call = perCall == 0 ? bins.size() : perCall;
    for (std::size_t b = 0; b < bins.size(); b += call) {
        const std::size_t k = bins.size() - b < call ? bins.size() - b : call;
        kernel.eval(dftpick::ConstComplexView{&one, nullptr, 1}, 1, 1.0,
                    dftpick::RealView{bins.data() + b, 1}, k,
                    dftpick::ComplexView{yr.data() + b, yi.data() + b, 1});
    }
    for (std::size_t i = 0; i < bins.size(); ++i) {
        const double w = bins[i] - 1.0;
        double rs, rc;
        ref(w, rs, rc);
        tally.check(w, yi[i], yr[i], rs, rc);
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 10000000L;
    Reference ref;
    std::mt19937_64 rng(20261225);
    bool ok = true;

    Tally moduleRange{"random angles of the module's range"};
    Tally everyExponent{"random doubles of every exponent"};
    for (long i = 0; i < count / 2; ++i) checkScalar(moduleRange, ref, moduleAngle(rng));
    for (long i = 0; i < count - count / 2; ++i) checkScalar(everyExponent, ref, anyDouble(rng));
    ok = moduleRange.report() && ok;
    ok = everyExponent.report() && ok;

    Tally hard{"constructed hard cases"};
    const std::vector<double> hardCases = constructedHardCases();
    for (double w : hardCases) checkScalar(hard, ref, w);
    ok = hard.report() && ok;
    if (hard.slow == 0) {
        std::printf("the hard cases never took the slow path\n");
        ok = false;
    }

    Tally searched{"hardest cases of the search"};
    const std::vector<double> searchedList = [] {
        std::vector<double> both;
        for (const SearchedCase& h : searchedCases) {
            both.push_back(fromBits(h.bits));
            both.push_back(-fromBits(h.bits));
        }
        return both;
    }();
    for (double w : searchedList) checkScalar(searched, ref, w);
    ok = searched.report() && ok;
    if (searched.slow != static_cast<long>(searchedList.size())) {
        std::printf("the fast path decided %ld of the searched hard cases\n",
                    static_cast<long>(searchedList.size()) - searched.slow);
        ok = false;
    }

    Tally edges{"edge cases"};
    const std::vector<double> edgeList = edgeCases();
    for (double w : edgeList) checkScalar(edges, ref, w);
    ok = edges.report() && ok;
    {
        double s, c;
        dftpick::detail::sinCos(-0.0, s, c);
        if (!(bitsOf(s) == bitsOf(-0.0) && c == 1.0)) {
            std::printf("sin(-0) is not -0\n");
            ok = false;
        }
    }

    // The slow path alone, on every case above and a sample of random ones.
    Tally slowPath{"slow path alone"};
    slowPath.countsSlowPath = false;
    std::vector<double> slowCases = hardCases;
    slowCases.insert(slowCases.end(), searchedList.begin(), searchedList.end());
    slowCases.insert(slowCases.end(), edgeList.begin(), edgeList.end());
    for (long i = 0; i < count / 200; ++i) {
        slowCases.push_back(moduleAngle(rng));
        slowCases.push_back(anyDouble(rng));
    }
    for (double w : slowCases) {
        if (std::fabs(w) < 0x1p-27) continue;  // outside its range
        double s, c, rs, rc;
        dftpick::detail::sinCosSlow(w, s, c);
        ref(w, rs, rc);
        slowPath.check(w, s, c, rs, rc);
    }
    ok = slowPath.report() && ok;

#if DFTPICK_PORTABLE_SINES
    // Each kernel's lanes on a share of the same kinds of angles.
    std::vector<double> laneAngles;
    for (long i = 0; i < count / 20; ++i) {
        const double w = i % 2 == 0 ? moduleAngle(rng) : anyDouble(rng);
        // b = w + 1 must give back w: only angles where that is exact
        if ((w + 1.0) - 1.0 == w) laneAngles.push_back(w);
    }
    for (const std::vector<double>* list : {&hardCases, &searchedList}) {
        for (double w : *list) {
            if ((w + 1.0) - 1.0 == w) laneAngles.push_back(w);
        }
    }
    for (double w : edgeList) {
        if ((w + 1.0) - 1.0 == w || std::isnan(w)) laneAngles.push_back(w);
    }
    // The list's kernels and the test-only ones.
    std::vector<dftpick::detail::Kernel> kernels(
        dftpick::detail::kernels, dftpick::detail::kernels + dftpick::detail::kernelCount);
    for (const dftpick::detail::Kernel& kernel : dftpick::test::testOnlyKernels()) {
        kernels.push_back(kernel);
    }
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        const dftpick::detail::Kernel& kernel = kernels[i];
        if (!kernel.supported()) {
            std::printf("kernel %s: not run, this CPU lacks it\n", kernel.name);
            continue;
        }
        static char names[8][64], alone[8][64];
        std::snprintf(names[i % 8], sizeof names[0], "kernel %s", kernel.name);
        std::snprintf(alone[i % 8], sizeof alone[0], "kernel %s, 1 bin a call", kernel.name);
        Tally lanes{names[i % 8]};
        lanes.countsSlowPath = false;
        checkKernel(lanes, ref, kernel, laneAngles);
        ok = lanes.report() && ok;
        Tally lone{alone[i % 8]};
        lone.countsSlowPath = false;
        checkKernel(lone, ref, kernel, laneAngles, 1);
        ok = lone.report() && ok;
    }
#endif

    const long slowTotal =
        moduleRange.slow + everyExponent.slow + hard.slow + searched.slow + edges.slow;
    std::printf("slow path taken %ld times\n", slowTotal);
    if (moduleRange.slow + everyExponent.slow == 0) {
        std::printf("(the random angles never took the slow path: too few of them)\n");
    }
    std::printf(ok ? "all correctly rounded\n" : "FAILED\n");
    return ok ? 0 : 1;
}

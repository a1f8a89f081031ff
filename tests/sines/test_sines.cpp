// The module's own sine and cosine (core/sines.h) against MPFR's correctly
// rounded ones, bit for bit: random angles of the module's range and of
// every exponent, the published hard-to-round cases (data/, both signs),
// hard cases found by construction and by search (searched_cases.inc,
// scripts/find-hard-sines), the edges (zeros, subnormals, the largest
// doubles, NaN, Inf), through the scalar function, its slow path alone,
// and every lane kernel this CPU runs (a one-sample signal of 1 gives each
// bin's cosine and sine as its result). Counts how often the slow path
// runs: every path must be taken. And the fast path's premise: on angles
// below 2^23, its reduction within the bound it states and its double-
// doubles within the doubt its rounding test allows.
//
// usage: test_sines [RANDOM_COUNT [HARD_CASES_DIR]]   (default 10^7, no files)
// First: the lane code included below does exact arithmetic.
#include "core/strict_fp.h"

#include <mpfr.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/dftpick.h"
#include "core/kernels.h"
#include "core/sines.h"
#include "core/sines_table.h"

// The fast path's lanes as the module compiles them (sines.cpp), here to
// look at their double-doubles before the rounding test.
namespace dftpick::detail::probe {
typedef double Lanes __attribute__((vector_size(16)));
#define DFTPICK_SINES_FN inline
#if defined(__x86_64__) || defined(__i386__)
#define DFTPICK_SINES_REGISTER "+x"
#else
#define DFTPICK_SINES_REGISTER "+w"
#endif
#include "core/sine_lanes.inc"
#undef DFTPICK_SINES_FN
#undef DFTPICK_SINES_REGISTER
}  // namespace dftpick::detail::probe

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
// switch at 2^23, the doubles nearest multiples of pi/2 (sine or cosine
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
                               0x1p23,
                               std::nextafter(0x1p23, 0.0),
                               std::nextafter(0x1p23, inf),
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
// whole, quarter and random bins, near and far (up to 2^20 n).
double moduleAngle(std::mt19937_64& rng) {
    const std::uint64_t n = 1 + rng() % (std::uint64_t{1} << (1 + rng() % 30));
    const double step = (0x1.921fb54442d18p-1 * 8.0) / static_cast<double>(n);
    const double span = std::ldexp(static_cast<double>(n), static_cast<int>(rng() % 21));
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

// Angles beside MPFR's values of them, computed once for every path.
struct Cases {
    std::vector<double> w;
    std::vector<double> s;
    std::vector<double> c;
    void add(Reference& ref, double angle) {
        double rs, rc;
        ref(angle, rs, rc);
        w.push_back(angle);
        s.push_back(rs);
        c.push_back(rc);
    }
    void add(Reference& ref, const std::vector<double>& angles) {
        for (double angle : angles) add(ref, angle);
    }
    void add(const Cases& more) {
        w.insert(w.end(), more.w.begin(), more.w.end());
        s.insert(s.end(), more.s.begin(), more.s.end());
        c.insert(c.end(), more.c.begin(), more.c.end());
    }
};

// The scalar function on every case, counting the slow path's uses.
void checkScalar(Tally& tally, const Cases& cases) {
    for (std::size_t i = 0; i < cases.w.size(); ++i) {
        double s, c;
        if (!dftpick::detail::sinCosFast(cases.w[i], s, c)) ++tally.slow;
        tally.check(cases.w[i], s, c, cases.s[i], cases.c[i]);
    }
}

// The published hard-to-round inputs of one function (one positive
// hexadecimal double a line after the '#' header), with both signs.
std::vector<double> publishedHardCases(const std::string& path) {
    std::ifstream in(path);
    std::vector<double> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const double w = std::strtod(line.c_str(), nullptr);
        out.push_back(w);
        out.push_back(-w);
    }
    if (out.empty()) std::printf("no hard cases read from %s\n", path.c_str());
    return out;
}

// The fast path's premise, lane by lane, on finite angles |w| >= 2^-27
// (MPFR at 300 bits past those of |w|): the reduction's rh + rl within
// the error it states of |w| - k pi/128, and the double-doubles
// within the doubt the rounding test allows of sin |w| and cos |w|
// (sineRelativeBound of each value plus the reduction's error). Keeps the
// largest of each error over its bound, and the largest error of the
// double-doubles relative to the sine and cosine of the reduced angle.
struct Premise {
    long checked = 0;
    long outside = 0;
    double reduction[2] = {};  // error / bound, below 2^23 and above
    double values = 0.0;     // error / allowed doubt
    double own = 0.0;        // of the reduced angle's values, relative
    void check(const std::vector<double>& angles) {
        using namespace dftpick::detail;
        // k pi/128 lies beyond the doubles' exponents (Reference's range)
        const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        mpfr_t stepOfPi, x, r, e, sx, cx;
        mpfr_inits2(300, stepOfPi, x, r, e, sx, cx, static_cast<mpfr_ptr>(nullptr));
        // error of the double-double v (hi + lo) against exact y: |v - y|
        auto error = [&](double hi, double lo, mpfr_t y) {
            mpfr_set_d(e, hi, MPFR_RNDN);
            mpfr_add_d(e, e, lo, MPFR_RNDN);
            mpfr_sub(e, e, y, MPFR_RNDN);
            return std::fabs(mpfr_get_d(e, MPFR_RNDN));
        };
        for (double w : angles) {
            const double a = std::fabs(w);
            if (!(a >= 0x1p-27 && a - a == 0.0)) continue;
            ++checked;
            const mpfr_prec_t bits = 300 + std::max(0, std::ilogb(a));
            for (mpfr_ptr v : {stepOfPi, x, r, e, sx, cx}) mpfr_set_prec(v, bits);
            mpfr_const_pi(stepOfPi, MPFR_RNDN);
            mpfr_div_2ui(stepOfPi, stepOfPi, 7, MPFR_RNDN);
            const probe::Lanes lanes{a, a};
            const probe::SineReduced red = probe::sineReduce(lanes);
            const probe::SineTableLanes t = probe::sineTable(red.j);
            probe::Lanes ysh, ysl, ych, ycl;
            probe::sineOfReduced(t.sh, t.sl, t.ch, t.cl, red.rh, red.rl, ysh, ysl, ych, ycl);
            // k from the reduced angle, then the exact |w| - k pi/128
            mpfr_set_d(x, a, MPFR_RNDN);
            mpfr_sub_d(x, x, red.rh[0], MPFR_RNDN);
            mpfr_div(x, x, stepOfPi, MPFR_RNDN);
            mpfr_rint(x, x, MPFR_RNDN);
            mpfr_set_ui(r, 256, MPFR_RNDN);
            mpfr_fmod(e, x, r, MPFR_RNDN);
            const long j = mpfr_get_si(e, MPFR_RNDN);
            mpfr_mul(x, x, stepOfPi, MPFR_RNDN);  // k pi/128
            mpfr_set_d(r, a, MPFR_RNDN);
            mpfr_sub(r, r, x, MPFR_RNDN);
            const double reductionError = error(red.rh[0], red.rl[0], r);
            bool inside = j == red.j[0] && reductionError <= red.error[0];
            double& worst = reduction[a < 0x1p23 ? 0 : 1];
            worst = std::max(worst, reductionError / red.error[0]);
            // sin and cos of |w|, then of the reduced angle k pi/128 + rh + rl
            mpfr_set_d(r, a, MPFR_RNDN);
            mpfr_sin_cos(sx, cx, r, MPFR_RNDN);
            const double es = error(ysh[0], ysl[0], sx), ec = error(ych[0], ycl[0], cx);
            const double allowS = std::fabs(ysh[0]) * probe::sineRelativeBound +
                                  red.error[0];
            const double allowC = std::fabs(ych[0]) * probe::sineRelativeBound +
                                  red.error[0];
            inside = inside && es <= allowS && ec <= allowC;
            values = std::max({values, es / allowS, ec / allowC});
            mpfr_add_d(x, x, red.rh[0], MPFR_RNDN);
            mpfr_add_d(x, x, red.rl[0], MPFR_RNDN);
            mpfr_sin_cos(sx, cx, x, MPFR_RNDN);
            own = std::max({own, error(ysh[0], ysl[0], sx) / std::fabs(ysh[0]),
                            error(ych[0], ycl[0], cx) / std::fabs(ych[0])});
            if (!inside && ++outside <= 10) {
                std::printf("fast path's premise: w = %a: reduction off by %a (bound %a), "
                            "sin off by %a (%a allowed), cos off by %a (%a allowed)\n",
                            a, reductionError, red.error[0], es, allowS, ec, allowC);
            }
        }
        mpfr_clears(stepOfPi, x, r, e, sx, cx, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_emin(emin);
        mpfr_set_emax(emax);
    }
    bool report() const {
        std::printf("%-44s %9ld angles, %ld outside; reduction error at most 2^%.1f of its "
                    "bound below 2^23, 2^%.1f above; values' error at most 2^%.1f of the "
                    "doubt allowed, their own at most 2^%.1f of themselves\n",
                    "fast path's premise", checked, outside, std::log2(reduction[0]),
                    std::log2(reduction[1]), std::log2(values), std::log2(own));
        return outside == 0 && checked > 0;
    }
};

#if DFTPICK_PORTABLE_SINES
// A bin and a step whose angle (b - 1) step is w exactly: w = m 2^e with
// m an integer below 2^53, b = m + 1 and step 2^e (NaN, Inf: w + 1 and 1).
std::pair<double, double> binAndStep(double w) {
    if (!std::isfinite(w)) return {w + 1.0, 1.0};
    int e;
    (void)std::frexp(w, &e);
    const int shift = std::max(e - 53, -1074);
    return {std::ldexp(w, -shift) + 1.0, std::ldexp(1.0, shift)};
}

// Through a kernel, the angles of one step in one call, or in calls of
// perCall bins (a call of one vector of bins or fewer computes its sines
// alone, without a second vector beside).
void checkKernel(Tally& tally, const dftpick::detail::Kernel& kernel, const Cases& cases,
                 std::size_t perCall = 0) {
    struct Bin {
        double step;
        double bin;
        std::size_t index;
    };
    std::vector<Bin> list;
    for (std::size_t i = 0; i < cases.w.size(); ++i) {
        const double w = cases.w[i];
        if (w == 0.0 && std::signbit(w)) continue;  // its bin's angle is +0
        const std::pair<double, double> bs = binAndStep(w);
        list.push_back({bs.second, bs.first, i});
    }
    std::sort(list.begin(), list.end(), [](const Bin& x, const Bin& y) {
        return x.step < y.step || (x.step == y.step && x.index < y.index);
    });
    std::vector<double> bins, yr(list.size()), yi(list.size());
    for (const Bin& b : list) bins.push_back(b.bin);
    const double one = 1.0;
    for (std::size_t first = 0; first < list.size();) {
        std::size_t end = first + 1;
        while (end < list.size() && list[end].step == list[first].step &&
               (perCall == 0 || end - first < perCall)) {
            ++end;
        }
        kernel.eval(dftpick::ConstComplexView{&one, nullptr, 1}, 1, list[first].step,
                    dftpick::RealView{bins.data() + first, 1}, end - first,
                    dftpick::ComplexView{yr.data() + first, yi.data() + first, 1});
        first = end;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::size_t at = list[i].index;
        tally.check(cases.w[at], yi[i], yr[i], cases.s[at], cases.c[at]);
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 10000000L;
    const std::string hardCaseDir = argc > 2 ? argv[2] : "";
    Reference ref;
    std::mt19937_64 rng(20261225);
    bool ok = true;

    // The random angles one at a time (their references are not kept).
    Tally moduleRange{"random angles of the module's range"};
    Tally everyExponent{"random doubles of every exponent"};
    Tally fastRange{"random angles from 2^21 to 2^23"};
    auto checkRandom = [&](Tally& tally, long n, auto&& angle) {
        for (long i = 0; i < n; ++i) {
            Cases one;
            one.add(ref, angle());
            checkScalar(tally, one);
        }
    };
    checkRandom(moduleRange, count / 2, [&] { return moduleAngle(rng); });
    checkRandom(everyExponent, count - count / 2, [&] { return anyDouble(rng); });
    std::uniform_real_distribution<double> fastRangeAngle(0x1p21, 0x1p23);
    checkRandom(fastRange, count / 10, [&] { return fastRangeAngle(rng); });
    ok = moduleRange.report() && ok;
    ok = everyExponent.report() && ok;
    ok = fastRange.report() && ok;

    Tally hard{"constructed hard cases"};
    Cases hardCases;
    hardCases.add(ref, constructedHardCases());
    checkScalar(hard, hardCases);
    ok = hard.report() && ok;
    if (hard.slow == 0) {
        std::printf("the hard cases never took the slow path\n");
        ok = false;
    }

    Tally searched{"hardest cases of the search"};
    Cases searchedList;
    for (const SearchedCase& h : searchedCases) {
        searchedList.add(ref, fromBits(h.bits));
        searchedList.add(ref, -fromBits(h.bits));
    }
    checkScalar(searched, searchedList);
    ok = searched.report() && ok;
    if (searched.slow != static_cast<long>(searchedList.w.size())) {
        std::printf("the fast path decided %ld of the searched hard cases\n",
                    static_cast<long>(searchedList.w.size()) - searched.slow);
        ok = false;
    }

    // The published hard cases, both signs: how many the fast path leaves
    // to the slow one is printed (most lie far inside its doubt).
    Cases published;
    long publishedSlow = 0;
    if (!hardCaseDir.empty()) {
        for (const char* name : {"sin", "cos"}) {
            static char what[2][64];
            const int at = name[0] == 's' ? 0 : 1;
            std::snprintf(what[at], sizeof what[0], "published hard cases of %s", name);
            Tally tally{what[at]};
            Cases cases;
            cases.add(ref, publishedHardCases(hardCaseDir + "/" + name + "-hard-cases.txt"));
            checkScalar(tally, cases);
            ok = tally.report() && !cases.w.empty() && ok;
            publishedSlow += tally.slow;
            published.add(cases);
        }
    }

    Tally edges{"edge cases"};
    Cases edgeList;
    edgeList.add(ref, edgeCases());
    checkScalar(edges, edgeList);
    ok = edges.report() && ok;
    {
        double s, c;
        dftpick::detail::sinCos(-0.0, s, c);
        if (!(bitsOf(s) == bitsOf(-0.0) && c == 1.0)) {
            std::printf("sin(-0) is not -0\n");
            ok = false;
        }
    }

    // A share of random angles of each kind, beside every case above.
    Cases sample;
    for (long i = 0; i < count / 200; ++i) {
        sample.add(ref, moduleAngle(rng));
        sample.add(ref, anyDouble(rng));
        sample.add(ref, fastRangeAngle(rng));
    }
    Cases all = sample;
    for (const Cases* more : {&hardCases, &searchedList, &published, &edgeList}) all.add(*more);

    // The slow path alone, on every one of them.
    Tally slowPath{"slow path alone"};
    slowPath.countsSlowPath = false;
    for (std::size_t i = 0; i < all.w.size(); ++i) {
        const double w = all.w[i];
        if (std::fabs(w) < 0x1p-27) continue;  // outside its range
        double s, c;
        dftpick::detail::sinCosSlow(w, s, c);
        slowPath.check(w, s, c, all.s[i], all.c[i]);
    }
    ok = slowPath.report() && ok;

    Premise premise;
    premise.check(all.w);
    ok = premise.report() && ok;

#if DFTPICK_PORTABLE_SINES
    // Each kernel's lanes on the same angles, in one call of each step and
    // one bin a call.
    for (std::size_t i = 0; i < dftpick::detail::kernelCount; ++i) {
        const dftpick::detail::Kernel& kernel = dftpick::detail::kernels[i];
        if (!kernel.supported()) continue;
        static char names[8][64], alone[8][64];
        std::snprintf(names[i % 8], sizeof names[0], "kernel %s", kernel.name);
        std::snprintf(alone[i % 8], sizeof alone[0], "kernel %s, 1 bin a call", kernel.name);
        Tally lanes{names[i % 8]};
        lanes.countsSlowPath = false;
        checkKernel(lanes, kernel, all);
        ok = lanes.report() && ok;
        Tally lone{alone[i % 8]};
        lone.countsSlowPath = false;
        checkKernel(lone, kernel, all, 1);
        ok = lone.report() && ok;
    }
#endif

    const long slowRandom = moduleRange.slow + everyExponent.slow + fastRange.slow;
    std::printf("slow path taken %ld times (%ld of %ld random angles)\n",
                slowRandom + hard.slow + searched.slow + publishedSlow + edges.slow, slowRandom,
                moduleRange.checked + everyExponent.checked + fastRange.checked);
    if (slowRandom == 0) {
        std::printf("(the random angles never took the slow path: too few of them)\n");
    }
    std::printf(ok ? "all correctly rounded\n" : "FAILED\n");
    return ok ? 0 : 1;
}

// The bin evaluation core on plain arrays: known values, agreement with a
// direct transform sum, and the edge cases whose exact result is fixed.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/dftpick.h"

namespace {

using Complex = std::complex<double>;
using LongComplex = std::complex<long double>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// A signal in split storage; im empty for a real one.
struct Signal {
    std::vector<double> re;
    std::vector<double> im;

    static Signal complexFrom(const std::vector<Complex>& z) {
        Signal s;
        for (const Complex& v : z) {
            s.re.push_back(v.real());
            s.im.push_back(v.imag());
        }
        return s;
    }
    std::size_t size() const { return re.size(); }
    bool isComplex() const { return !im.empty(); }
    Complex at(std::size_t n) const { return {re[n], isComplex() ? im[n] : 0.0}; }
};

std::vector<Complex> eval(const Signal& x, const std::vector<double>& bins) {
    std::vector<double> yr(bins.size()), yi(bins.size());
    dftpick::evalBins({x.re.data(), x.isComplex() ? x.im.data() : nullptr}, x.size(),
                      dftpick::binStep(x.size()), bins.data(), bins.size(),
                      {yr.data(), yi.data()});
    std::vector<Complex> y;
    for (std::size_t k = 0; k < bins.size(); ++k) y.emplace_back(yr[k], yi[k]);
    return y;
}

Complex evalOne(const Signal& x, double bin) { return eval(x, {bin})[0]; }

// sum x[n] e^(jw(N-n)), w = 2 pi (b-1)/N, in long double: what every bin,
// whole or not, stands for.
LongComplex directSum(const Signal& x, double bin) {
    const std::size_t n = x.size();
    const long double w = 2.0L * kPi * (static_cast<long double>(bin) - 1.0L) / n;
    LongComplex sum = 0.0L;
    for (std::size_t j = 0; j < n; ++j) {
        const long double angle = w * static_cast<long double>(n - j);
        const LongComplex v(x.re[j], x.isComplex() ? x.im[j] : 0.0);
        sum += v * LongComplex(std::cos(angle), std::sin(angle));
    }
    return sum;
}

double distance(Complex a, LongComplex b) {
    return static_cast<double>(std::abs(LongComplex(a.real(), a.imag()) - b));
}

Signal randomSignal(std::size_t n, bool complex, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Signal s;
    for (std::size_t j = 0; j < n; ++j) s.re.push_back(u(gen));
    if (complex) {
        for (std::size_t j = 0; j < n; ++j) s.im.push_back(u(gen));
    }
    return s;
}

Signal constant(std::size_t n, double v) { return Signal{std::vector<double>(n, v), {}}; }

Signal alternating(std::size_t n) {
    Signal s;
    for (std::size_t j = 0; j < n; ++j) s.re.push_back(j % 2 == 0 ? 1.0 : -1.0);
    return s;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool isOneNaN(double v) { return sameBits(v, std::numeric_limits<double>::quiet_NaN()); }

TEST(EvalBins, WorkedValues) {
    struct Case {
        Signal x;
        std::vector<double> bins;
        std::vector<Complex> expected;
    };
    const Case cases[] = {
        {{{1, 2, 3, 4}, {}}, {1, 2, 3}, {{10, 0}, {-2, 2}, {-2, 0}}},
        {Signal::complexFrom({{1, 0}, {2, 1}, {3, 0}, {4, -1}}),
         {1, 2, 4},
         {{10, 0}, {0, 2}, {-4, -2}}},
    };
    for (const Case& c : cases) {
        const std::vector<Complex> y = eval(c.x, c.bins);
        for (std::size_t k = 0; k < c.bins.size(); ++k) {
            EXPECT_NEAR(y[k].real(), c.expected[k].real(), 1e-13) << "bin " << c.bins[k];
            EXPECT_NEAR(y[k].imag(), c.expected[k].imag(), 1e-13) << "bin " << c.bins[k];
        }
    }
}

// Whole-number bins 1..N against the transform sum, within the rounding the
// recursion is allowed: up to 64 samples of magnitude at most 1, including
// the signals that resonate with their bin.
TEST(EvalBins, MatchesDirectTransform) {
    std::vector<Signal> signals;
    unsigned seed = 1;
    for (std::size_t n : {1, 2, 3, 5, 8, 16, 31, 33, 64}) {
        signals.push_back(randomSignal(n, false, seed++));
        signals.push_back(randomSignal(n, true, seed++));
    }
    signals.push_back(constant(64, 1.0));
    signals.push_back(constant(64, -0.75));
    signals.push_back(alternating(64));
    for (const Signal& x : signals) {
        std::vector<double> bins;
        for (std::size_t b = 1; b <= x.size(); ++b) bins.push_back(static_cast<double>(b));
        const std::vector<Complex> y = eval(x, bins);
        for (std::size_t k = 0; k < bins.size(); ++k) {
            EXPECT_LT(distance(y[k], directSum(x, bins[k])), 2e-11)
                << "N " << x.size() << (x.isComplex() ? " complex" : " real") << " bin "
                << bins[k];
        }
    }
}

// Any bin, whole or not, negative or past N, is the phase-kept sum
// sum x[n] e^(jw(N-n)), not the bare transform sum.
TEST(EvalBins, AnyBinIsThePhaseKeptSum) {
    const Signal real7 = randomSignal(7, false, 101);
    const Signal complex7 = randomSignal(7, true, 102);
    const Signal real20 = randomSignal(20, false, 103);
    const std::vector<double> bins = {1.5, 2.25, 0.0, -1.0, -3.5, 7.0, 8.0, 9.75, 21.0, 50.5};
    for (const Signal* x : {&real7, &complex7, &real20}) {
        for (double b : bins) {
            EXPECT_LT(distance(evalOne(*x, b), directSum(*x, b)), 1e-11)
                << "N " << x->size() << " bin " << b;
        }
    }
    // A fractional bin keeps its phase factor e^(jwN): for bin 1.5 of 7
    // samples that is e^(j pi), so the result is minus the bare sum
    // sum x[n] e^(-jwn), not the bare sum itself.
    const long double w = 2.0L * kPi * 0.5L / 7.0L;
    LongComplex bare = 0.0L;
    for (std::size_t j = 0; j < 7; ++j) {
        bare += static_cast<long double>(real7.re[j]) *
                LongComplex(std::cos(w * j), -std::sin(w * j));
    }
    const LongComplex kept = bare * LongComplex(std::cos(w * 7), std::sin(w * 7));
    EXPECT_LT(distance(evalOne(real7, 1.5), kept), 1e-13);
    ASSERT_GT(std::abs(bare), 0.1L);
    EXPECT_GT(distance(evalOne(real7, 1.5), bare), 1e-3);
}

TEST(EvalBins, BinsApartByNAgree) {
    const Signal real16 = randomSignal(16, false, 201);
    const Signal complex16 = randomSignal(16, true, 202);
    const double pairs[][2] = {{1, 17}, {0, 16}, {3, 19}, {-1, 15}, {2.5, 18.5}, {-3.5, 12.5}};
    for (const Signal* x : {&real16, &complex16}) {
        for (const auto& p : pairs) {
            const Complex a = evalOne(*x, p[0]);
            const Complex b = evalOne(*x, p[1]);
            EXPECT_LT(std::abs(a - b), 1e-12) << "bins " << p[0] << " and " << p[1];
        }
    }
}

// One sample: no recursion step, just x0 e^(jw); x0 itself at whole bins.
TEST(EvalBins, SingleSample) {
    const Signal real{{-2.5}, {}};
    const Signal complex = Signal::complexFrom({{1.25, -3.0}});
    for (const Signal* x : {&real, &complex}) {
        for (double b : {1.0, 2.0, -4.0}) {
            const Complex y = evalOne(*x, b);
            EXPECT_NEAR(y.real(), x->at(0).real(), 1e-13) << "bin " << b;
            EXPECT_NEAR(y.imag(), x->at(0).imag(), 1e-13) << "bin " << b;
        }
        for (double b : {1.5, 0.3, 2.75}) {
            const double w = static_cast<double>(2.0L * kPi * (b - 1));  // N = 1
            const Complex expected = x->at(0) * Complex(std::cos(w), std::sin(w));
            EXPECT_LT(std::abs(evalOne(*x, b) - expected), 1e-13) << "bin " << b;
        }
    }
    // Bin 1 of one real sample is the sample, bit for bit.
    EXPECT_TRUE(sameBits(evalOne(real, 1.0).real(), -2.5));
}

// Bin 1 of a real signal: the imaginary part is +0 * s1, so it carries the
// sign of the last recursion value, whatever the sign of the real part.
TEST(EvalBins, BinOneSignOfZero) {
    struct Case {
        std::vector<double> x;
        double re;
        bool imNegative;
    };
    const Case cases[] = {
        {{2, -3}, -1, false},  // last s1 = 1
        {{-2, 1}, -1, true},   // last s1 = -3
        {{1, -3}, -2, true},   // last s1 = -1
        {{-5}, -5, true},
        {{0.0}, 0.0, false},
        {{-0.0}, -0.0, true},
    };
    for (const Case& c : cases) {
        const Complex y = evalOne(Signal{c.x, {}}, 1.0);
        EXPECT_TRUE(sameBits(y.real(), c.re)) << "first sample " << c.x[0] << ": " << y.real();
        EXPECT_EQ(y.imag(), 0.0) << "first sample " << c.x[0];
        EXPECT_EQ(std::signbit(y.imag()), c.imNegative) << "first sample " << c.x[0];
    }
}

TEST(EvalBins, ConstantOneGivesExactlyNAtBinOne) {
    for (std::size_t n : {1, 2, 7, 64, 1000, 100000}) {
        const Signal real = constant(n, 1.0);
        const Signal complex{real.re, std::vector<double>(n, 0.0)};
        for (const Signal* x : {&real, &complex}) {
            const Complex y = evalOne(*x, 1.0);
            EXPECT_EQ(y.real(), static_cast<double>(n)) << "N " << n;
            EXPECT_EQ(y.imag(), 0.0) << "N " << n;
        }
    }
}

// With no bins nothing is read or written: every view may be null.
TEST(EvalBins, NoBinsTouchesNoView) {
    for (std::size_t n : {0, 5}) {
        dftpick::evalBins({nullptr, nullptr}, n, dftpick::binStep(n), nullptr, 0,
                          {nullptr, nullptr});
        dftpick::evalBinsReal(nullptr, n, dftpick::binStep(n), nullptr, 0, nullptr, nullptr);
        dftpick::evalBinsComplex(nullptr, nullptr, n, dftpick::binStep(n), nullptr, 0, nullptr,
                                 nullptr);
    }
    EXPECT_EQ(dftpick::binStep(0), kInf);
}

TEST(EvalBins, NonFiniteSampleSpoilsEveryBin) {
    const std::vector<double> bins = {1, 2, 3.5, -2, 9};
    for (double bad : {kInf, -kInf, kNaN}) {
        for (std::size_t at : {0, 3, 7}) {
            Signal real = randomSignal(8, false, 301);
            Signal complexRe = randomSignal(8, true, 302);
            Signal complexIm = complexRe;
            real.re[at] = bad;
            complexRe.re[at] = bad;
            complexIm.im[at] = bad;
            for (const Signal* x : {&real, &complexRe, &complexIm}) {
                const std::vector<Complex> y = eval(*x, bins);
                for (std::size_t k = 0; k < bins.size(); ++k) {
                    EXPECT_FALSE(std::isfinite(y[k].real()) && std::isfinite(y[k].imag()))
                        << bad << " at " << at << ", bin " << bins[k];
                }
            }
        }
    }
}

// A non-finite bin spoils its own result and leaves the others exactly as
// they are when evaluated on their own.
TEST(EvalBins, NonFiniteBinSpoilsOnlyItself) {
    const std::vector<double> bins = {1, kInf, 2.5, kNaN, -kInf, 3};
    for (bool complex : {false, true}) {
        const Signal x = randomSignal(9, complex, 401);
        const std::vector<Complex> y = eval(x, bins);
        for (std::size_t k = 0; k < bins.size(); ++k) {
            if (std::isfinite(bins[k])) {
                const Complex alone = evalOne(x, bins[k]);
                EXPECT_TRUE(sameBits(y[k].real(), alone.real())) << "bin " << bins[k];
                EXPECT_TRUE(sameBits(y[k].imag(), alone.imag())) << "bin " << bins[k];
            } else {
                EXPECT_TRUE(isOneNaN(y[k].real()) && isOneNaN(y[k].imag())) << "bin " << bins[k];
            }
        }
    }
}

// Every NaN result is the one NaN (positive, quiet, no payload), whatever
// NaN went in or the arithmetic made, for one bin alone or among others.
TEST(EvalBins, EveryNaNIsOneNaN) {
    const double negativeNaN = -std::nan("0x5");
    for (bool complex : {false, true}) {
        for (const std::vector<double>& bins :
             {std::vector<double>{kInf}, {kInf, 2}, {1, 2, kNaN, 3, -kInf}}) {
            for (double bad : {kNaN, negativeNaN}) {
                Signal x = randomSignal(3, complex, 501);
                x.re[0] = bad;
                if (complex) x.im[2] = -kInf;
                const std::vector<Complex> y = eval(x, bins);
                for (const Complex& v : y) {
                    for (double part : {v.real(), v.imag()}) {
                        EXPECT_TRUE(!std::isnan(part) || isOneNaN(part))
                            << (complex ? "complex" : "real") << ", " << bins.size() << " bins";
                    }
                }
            }
        }
    }
}

// Many signals in one call: each signal's bits as evalBins gives them for
// it alone, beyond one part of blockBins bins (real and complex), also for
// signals each of which is more than a piece of work with all its bins,
// with the results at a stride of k per signal.
TEST(EvalSignals, EachSignalAsEvalBins) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    struct Size {
        std::size_t n, m, k;
    };
    for (bool complex : {false, true}) {
        for (const Size size : {Size{33, 5, 1}, Size{33, 5, 57}, Size{33, 5, 130},
                                Size{130001, 2, 130}}) {
            const std::size_t n = size.n, m = size.m, k = size.k;
            Signal x;
            for (std::size_t j = 0; j < n * m; ++j) {
                x.re.push_back(uniform(rng));
                if (complex) x.im.push_back(uniform(rng));
            }
            std::vector<double> bins;
            for (std::size_t b = 0; b < k; ++b) bins.push_back(0.73 * static_cast<double>(b) - 3.0);
            std::vector<double> yr(m * k), yi(m * k);
            dftpick::evalSignals(dftpick::splitView(x.re.data(), complex ? x.im.data() : nullptr),
                                 n, m, dftpick::binStep(n), {bins.data(), 1}, k,
                                 dftpick::splitView(yr.data(), yi.data()));
            for (std::size_t s = 0; s < m; ++s) {
                Signal one;
                one.re.assign(x.re.begin() + s * n, x.re.begin() + (s + 1) * n);
                if (complex) one.im.assign(x.im.begin() + s * n, x.im.begin() + (s + 1) * n);
                const std::vector<Complex> want = eval(one, bins);
                for (std::size_t b = 0; b < k; ++b) {
                    ASSERT_EQ(std::memcmp(&yr[s * k + b], &want[b], sizeof(double)), 0)
                        << complex << " k=" << k << " signal " << s << " bin " << b;
                    ASSERT_EQ(std::memcmp(&yi[s * k + b], reinterpret_cast<const double*>(&want[b]) + 1,
                                          sizeof(double)),
                              0)
                        << complex << " k=" << k << " signal " << s << " bin " << b;
                }
            }
        }
    }
}

// The stop check is asked before any work and between pieces: a stop at
// the first ask writes nothing; a later one ends the call with the pieces
// before it done; never stopped, every result is written. No bins or no
// signals ask nothing and touch no view.
struct Asks {
    std::size_t asked = 0;
    std::size_t stopAt = 0;  // the ask that says stop (0: none)
};
bool askStop(void* context) noexcept {
    Asks& a = *static_cast<Asks*>(context);
    return ++a.asked == a.stopAt;
}

TEST(EvalSignals, StopsWhereTheCheckSays) {
    // 4000 signals of 4096 samples at 56 bins: many pieces.
    const std::size_t n = 4096, m = 4000, k = 56;
    std::vector<double> x(n * m, 0.25), bins(k, 2.0);
    constexpr double kSentinel = -1.0;
    for (std::size_t stopAt : {std::size_t{1}, std::size_t{3}, std::size_t{0}}) {
        std::vector<double> yr(m * k, kSentinel), yi(m * k, kSentinel);
        Asks asks{0, stopAt};
        const bool done = dftpick::evalSignalsStoppable(
            dftpick::splitView(static_cast<const double*>(x.data()), static_cast<const double*>(nullptr)), n, m,
            dftpick::binStep(n), {bins.data(), 1}, k, dftpick::splitView(yr.data(), yi.data()),
            {askStop, &asks});
        std::size_t written = 0;
        for (double v : yr) written += v != kSentinel;
        if (stopAt == 0) {
            EXPECT_TRUE(done);
            EXPECT_EQ(written, m * k);
            EXPECT_GT(asks.asked, 10u) << "too few pieces for a call of seconds";
        } else {
            EXPECT_FALSE(done);
            EXPECT_EQ(asks.asked, stopAt);
            EXPECT_LT(written, m * k);
            EXPECT_EQ(written == 0, stopAt == 1);
        }
    }
    // Signals longer than a piece each: checks within their recursions, as
    // evalBinsStoppable places them, and still each signal's bits.
    {
        const std::size_t longN = std::size_t{1} << 19, longM = 3;
        std::mt19937_64 rng(11);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        std::vector<double> xl(longN * longM);
        for (double& v : xl) v = uniform(rng);
        std::vector<double> yr(longM * k), yi(longM * k);
        Asks asks{0, 0};
        ASSERT_TRUE(dftpick::evalSignalsStoppable(
            dftpick::splitView(static_cast<const double*>(xl.data()),
                               static_cast<const double*>(nullptr)),
            longN, longM, dftpick::binStep(longN), {bins.data(), 1}, k,
            dftpick::splitView(yr.data(), yi.data()), {askStop, &asks}));
        EXPECT_GT(asks.asked, 3 * longM) << "no checks within the signals";
        for (std::size_t s = 0; s < longM; ++s) {
            std::vector<double> wr(k), wi(k);
            dftpick::evalBins({xl.data() + s * longN, nullptr}, longN, dftpick::binStep(longN),
                              bins.data(), k, {wr.data(), wi.data()});
            EXPECT_EQ(std::memcmp(wr.data(), yr.data() + s * k, k * sizeof(double)), 0) << s;
            EXPECT_EQ(std::memcmp(wi.data(), yi.data() + s * k, k * sizeof(double)), 0) << s;
        }
        Asks stopLate{0, 5};
        EXPECT_FALSE(dftpick::evalSignalsStoppable(
            dftpick::splitView(static_cast<const double*>(xl.data()),
                               static_cast<const double*>(nullptr)),
            longN, longM, dftpick::binStep(longN), {bins.data(), 1}, k,
            dftpick::splitView(yr.data(), yi.data()), {askStop, &stopLate}));
        EXPECT_EQ(stopLate.asked, 5u);
    }
    Asks none{0, 1};
    EXPECT_TRUE(dftpick::evalSignalsStoppable({nullptr, nullptr, 1}, 5, 3, 1.0, {nullptr, 1}, 0,
                                              {nullptr, nullptr, 1}, {askStop, &none}));
    EXPECT_TRUE(dftpick::evalSignalsStoppable({nullptr, nullptr, 1}, 5, 0, 1.0, {nullptr, 1}, 4,
                                              {nullptr, nullptr, 1}, {askStop, &none}));
    EXPECT_EQ(none.asked, 0u);
}

}  // namespace

// Every kernel this CPU runs, forced one by one, against the plain scalar
// recursion: the same bits for every bin, at every count of bins (so every
// split into full blocks and a narrower last block) and at signal lengths
// that leave the two-samples-per-pass loop with and without a last sample.
// Short signals (below blockPlan's shortSignal) take other block plans from
// about 160 real (80 complex) bins on, so there the counts go further.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/dftpick.h"
#include "core/kernels.h"
#include "core/scalar_kernel.h"
#include "tests/kernels/lanes8.h"

namespace {

using dftpick::detail::Kernel;

}  // namespace

// gtest shows a test's parameter in its listing: the kernel's name says it all.
namespace dftpick::detail {
void PrintTo(const Kernel& kernel, std::ostream* os) { *os << kernel.name; }
}  // namespace dftpick::detail

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kMaxBins = 240;
// The counts swept at a length: all of kMaxBins where a short signal's plan
// turns to the steadier blocks (40 four-lane vectors, 160 real or 80
// complex bins; 50 vectors, 200 real bins), 100 on longer ones, where
// every count past the widest block already meets each split.
std::size_t binsSwept(std::size_t n) { return n < dftpick::detail::shortSignal ? kMaxBins : 100; }

std::uint64_t bitsOf(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof v);
    return u;
}

// Bit for bit, and a NaN only as the one NaN every kernel writes (positive,
// quiet, no payload), whatever NaN the arithmetic made.
bool same(double a, double b) {
    if (std::isnan(a) && bitsOf(a) != 0x7ff8000000000000u) return false;
    return bitsOf(a) == bitsOf(b);
}

// Whole, fractional, zero, negative, beyond n and huge bins, with non-finite
// ones at places that fall into different lanes and blocks.
std::vector<double> binList() {
    std::vector<double> bins;
    for (std::size_t i = 0; i < kMaxBins; ++i) {
        switch (i % 5) {
            case 0:
                bins.push_back(1.0 + static_cast<double>(i));
                break;
            case 1:
                bins.push_back(1.5 + 0.37 * static_cast<double>(i));
                break;
            case 2:
                bins.push_back(-1.25 * static_cast<double>(i));
                break;
            case 3:
                bins.push_back(i % 2 ? 0.0 : 1e6 + 0.5);
                break;
            default:
                bins.push_back(1.0 + 3.0 * static_cast<double>(i) + 1e-9);
                break;
        }
    }
    bins[5] = kNaN;
    bins[37] = kInf;
    bins[70] = -kInf;
    bins[88] = 1e300;
    bins[171] = kNaN;  // in a short signal's steadier blocks
    bins[203] = kInf;
    return bins;
}

enum class Samples { random, negativeZeroFirst, huge, subnormal, nanInside, infInside, infBoth };

const char* name(Samples s) {
    switch (s) {
        case Samples::random:
            return "random";
        case Samples::negativeZeroFirst:
            return "negative zero first";
        case Samples::huge:
            return "huge (overflows)";
        case Samples::subnormal:
            return "subnormal";
        case Samples::nanInside:
            return "NaN inside";
        case Samples::infInside:
            return "Inf inside";
        case Samples::infBoth:
            return "+Inf and -Inf";
    }
    return "?";
}

std::vector<double> samples(Samples kind, std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x) v = uniform(rng);
    switch (kind) {
        case Samples::random:
            break;
        case Samples::negativeZeroFirst:
            x[0] = -0.0;
            break;
        case Samples::huge:
            for (double& v : x) v *= 1e306;
            break;
        case Samples::subnormal:
            for (double& v : x) v *= 1e-310;
            break;
        case Samples::nanInside:  // a NaN that would pass its sign and payload on
            x[n / 2] = -std::nan("0x1234");
            break;
        case Samples::infInside:
            x[n - 1] = kInf;
            break;
        case Samples::infBoth:
            x[0] = kInf;
            x[n - 1] = -kInf;
            break;
    }
    return x;
}

// The storage layouts a kernel reads and writes: two parallel arrays, or
// (re, im) pairs as hosts with interleaved complex storage keep them (the
// bins then are the real parts of a complex array, every other double).
enum class Layout { split, pairs };

const char* name(Layout l) { return l == Layout::split ? "split" : "pairs"; }

// Runs kernel on the first k bins for k = 0..binsSwept(n), in the given layout, and
// reports the first difference from the scalar results on split arrays, or
// an empty string. Sentinels after the k outputs (and, for pairs, between
// the bins' real parts) check that nothing beyond them is written or read.
std::string firstDifference(const Kernel& kernel, const std::vector<double>& xr,
                            const std::vector<double>* xi, const std::vector<double>& bins,
                            Layout layout) {
    const std::size_t n = xr.size();
    const double step = dftpick::binStep(n);
    const std::size_t swept = binsSwept(n);
    std::vector<double> wantR(swept), wantI(swept);
    if (xi) {
        dftpick::detail::evalBinsComplexScalar(xr.data(), xi->data(), n, step, bins.data(),
                                               swept, wantR.data(), wantI.data());
    } else {
        dftpick::detail::evalBinsRealScalar(xr.data(), n, step, bins.data(), swept, wantR.data(),
                                            wantI.data());
    }
    constexpr double kSentinel = -12345.0;
    // The pair layout's copies of the inputs; the bins' imaginary parts are
    // NaN, which would show in any result that read them.
    std::vector<double> xPairs, binPairs;
    for (std::size_t j = 0; j < n; ++j) {
        xPairs.push_back(xr[j]);
        xPairs.push_back(xi ? (*xi)[j] : kNaN);
    }
    for (double b : bins) {
        binPairs.push_back(b);
        binPairs.push_back(kNaN);
    }
    for (std::size_t k = 0; k <= swept; ++k) {
        std::vector<double> yr(k + 1, kSentinel), yi(k + 1, kSentinel);
        if (layout == Layout::split) {
            kernel.eval(dftpick::splitView(xr.data(), xi ? xi->data() : nullptr), n, step,
                        {bins.data(), 1}, k, dftpick::splitView(yr.data(), yi.data()));
        } else {
            std::vector<double> y(2 * (k + 1), kSentinel);
            dftpick::ConstComplexView x = dftpick::pairView(xPairs.data());
            if (!xi) x.im = nullptr;  // a real signal read at stride 2
            kernel.eval(x, n, step, {binPairs.data(), 2}, k, dftpick::pairView(y.data()));
            for (std::size_t b = 0; b <= k; ++b) {
                yr[b] = y[2 * b];
                yi[b] = y[2 * b + 1];
            }
        }
        for (std::size_t b = 0; b < k; ++b) {
            if (!same(yr[b], wantR[b]) || !same(yi[b], wantI[b])) {
                return std::string(name(layout)) + " n=" + std::to_string(n) +
                       " k=" + std::to_string(k) + " bin " + std::to_string(b) + ": " +
                       std::to_string(yr[b]) + "," + std::to_string(yi[b]) + " vs " +
                       std::to_string(wantR[b]) + "," + std::to_string(wantI[b]);
            }
        }
        if (yr[k] != kSentinel || yi[k] != kSentinel) {
            return std::string(name(layout)) + " n=" + std::to_string(n) +
                   " k=" + std::to_string(k) + ": wrote past k";
        }
    }
    return "";
}

std::string firstDifference(const Kernel& kernel, const std::vector<double>& xr,
                            const std::vector<double>* xi, const std::vector<double>& bins) {
    for (Layout layout : {Layout::split, Layout::pairs}) {
        std::string difference = firstDifference(kernel, xr, xi, bins, layout);
        if (!difference.empty()) return difference;
    }
    return "";
}

// The kernels of the list (the scalar one too: its many-signal entry is
// code of its own), the test-only ones, and the dispatched public
// functions, without checks and with checks that never say stop.
std::vector<Kernel> kernelsUnderTest() {
    std::vector<Kernel> list(dftpick::detail::kernels,
                             dftpick::detail::kernels + dftpick::detail::kernelCount);
    for (const Kernel& kernel : dftpick::test::testOnlyKernels()) list.push_back(kernel);
    list.push_back({"dispatched", [] { return true; },
                    [](const dftpick::ConstComplexView& x, std::size_t n, double step,
                       dftpick::RealView bins, std::size_t k, const dftpick::ComplexView& y) {
                        dftpick::evalBins(x, n, step, bins, k, y);
                    },
                    nullptr, nullptr, nullptr, nullptr});
    list.push_back({"stoppable", [] { return true; },
                    [](const dftpick::ConstComplexView& x, std::size_t n, double step,
                       dftpick::RealView bins, std::size_t k, const dftpick::ComplexView& y) {
                        const dftpick::StopCheck never{[](void*) noexcept { return false; },
                                                       nullptr};
                        EXPECT_TRUE(dftpick::evalBinsStoppable(x, n, step, bins, k, y, never));
                    },
                    nullptr, nullptr, nullptr, nullptr});
    return list;
}

class KernelTest : public ::testing::TestWithParam<Kernel> {
   protected:
    void SetUp() override {
        if (!GetParam().supported()) GTEST_SKIP() << GetParam().name << " not supported here";
    }
};

constexpr std::size_t kLengths[] = {1, 2, 3, 4, 5, 8, 13, 64, 127, 1000, 3001};
constexpr Samples kKinds[] = {Samples::random,    Samples::negativeZeroFirst, Samples::huge,
                              Samples::subnormal, Samples::nanInside,         Samples::infInside,
                              Samples::infBoth};

TEST_P(KernelTest, RealSignalMatchesScalarBitForBit) {
    const std::vector<double> bins = binList();
    for (Samples kind : kKinds) {
        for (std::size_t n : kLengths) {
            const std::vector<double> xr = samples(kind, n, 1);
            EXPECT_EQ(firstDifference(GetParam(), xr, nullptr, bins), "") << name(kind);
        }
    }
}

TEST_P(KernelTest, ComplexSignalMatchesScalarBitForBit) {
    const std::vector<double> bins = binList();
    for (Samples kind : kKinds) {
        for (std::size_t n : kLengths) {
            // The special values go into one part at a time, and into both.
            const std::vector<double> plain = samples(Samples::random, n, 2);
            const std::vector<double> special = samples(kind, n, 3);
            EXPECT_EQ(firstDifference(GetParam(), special, &plain, bins), "") << name(kind);
            EXPECT_EQ(firstDifference(GetParam(), plain, &special, bins), "") << name(kind);
            EXPECT_EQ(firstDifference(GetParam(), special, &special, bins), "") << name(kind);
        }
    }
}

// Bins outside any block size's multiple at a length where the signal
// is long against the block: every block size meets every remainder.
TEST_P(KernelTest, LongSignalEveryRemainder) {
    const std::vector<double> bins = binList();
    const std::vector<double> xr = samples(Samples::random, 4096, 4);
    const std::vector<double> xi = samples(Samples::random, 4096, 5);
    EXPECT_EQ(firstDifference(GetParam(), xr, nullptr, bins), "");
    EXPECT_EQ(firstDifference(GetParam(), xr, &xi, bins), "");
}

// No bins: nothing is read or written, so every view may be null.
TEST_P(KernelTest, NoBinsTouchesNoView) {
    for (std::size_t n : {std::size_t{0}, std::size_t{5}}) {
        const double step = dftpick::binStep(n);
        GetParam().eval({nullptr, nullptr, 1}, n, step, {nullptr, 1}, 0, {nullptr, nullptr, 1});
        GetParam().eval(dftpick::pairView(static_cast<const double*>(nullptr)), n, step,
                        {nullptr, 2}, 0, {nullptr, nullptr, 2});
    }
}

// Many signals at once (Kernel::signals): m signals of n samples one after
// the other, each at k bins, must give for every signal the scalar bits of
// that signal alone, at every count of signals and bins that fills units of
// several signals, one signal, or blocks of a signal's own; results go at a
// stride per signal wider than k, and nothing between them is written.
std::string firstSignalsDifference(const Kernel& kernel, std::size_t n, std::size_t m,
                                   std::size_t k, bool complex, Layout layout, unsigned seed,
                                   Samples kind = Samples::random) {
    // The special values of the kind in each signal, its own place in each.
    std::vector<double> xr, xi;
    for (std::size_t s = 0; s < m; ++s) {
        const std::vector<double> r = samples(kind, n, seed + static_cast<unsigned>(2 * s));
        const std::vector<double> i = samples(Samples::random, n, seed + static_cast<unsigned>(2 * s + 1));
        xr.insert(xr.end(), r.begin(), r.end());
        xi.insert(xi.end(), i.begin(), i.end());
    }
    std::vector<double> bins = binList();
    bins.resize(k);
    const double step = dftpick::binStep(n);
    std::vector<dftpick::detail::BinCoefficients> co(k);
    for (std::size_t b = 0; b < k; ++b) co[b] = dftpick::detail::binCoefficients(bins[b], step);
    const std::size_t stride = k + 3;
    constexpr double kSentinel = -12345.0;
    std::vector<double> yr(m * stride, kSentinel), yi(m * stride, kSentinel);
    std::vector<double> xPairs;
    for (std::size_t j = 0; j < n * m; ++j) {
        xPairs.push_back(xr[j]);
        xPairs.push_back(xi[j]);
    }
    if (layout == Layout::split) {
        kernel.signals(dftpick::splitView(xr.data(), complex ? xi.data() : nullptr), n, m,
                       co.data(), k, dftpick::splitView(yr.data(), yi.data()), stride);
    } else {
        std::vector<double> y(2 * m * stride, kSentinel);
        dftpick::ConstComplexView x = dftpick::pairView(xPairs.data());
        if (!complex) x.im = nullptr;
        kernel.signals(x, n, m, co.data(), k, dftpick::pairView(y.data()), stride);
        for (std::size_t i = 0; i < m * stride; ++i) {
            yr[i] = y[2 * i];
            yi[i] = y[2 * i + 1];
        }
    }
    std::vector<double> wantR(k), wantI(k);
    for (std::size_t s = 0; s < m; ++s) {
        if (complex) {
            dftpick::detail::evalBinsComplexScalar(xr.data() + s * n, xi.data() + s * n, n, step,
                                                   bins.data(), k, wantR.data(), wantI.data());
        } else {
            dftpick::detail::evalBinsRealScalar(xr.data() + s * n, n, step, bins.data(), k,
                                                wantR.data(), wantI.data());
        }
        const std::string where = std::string(name(layout)) + (complex ? " complex" : " real") +
                                  " n=" + std::to_string(n) + " m=" + std::to_string(m) +
                                  " k=" + std::to_string(k) + " signal " + std::to_string(s);
        for (std::size_t b = 0; b < k; ++b) {
            if (!same(yr[s * stride + b], wantR[b]) || !same(yi[s * stride + b], wantI[b])) {
                return where + " bin " + std::to_string(b);
            }
        }
        for (std::size_t b = k; b < stride; ++b) {
            if (yr[s * stride + b] != kSentinel || yi[s * stride + b] != kSentinel) {
                return where + ": wrote past its bins";
            }
        }
    }
    return "";
}

TEST_P(KernelTest, ManySignalsMatchScalarBitForBit) {
    if (GetParam().signals == nullptr) GTEST_SKIP() << "no many-signal entry";
    constexpr std::size_t kSignalLengths[] = {1, 2, 3, 4, 7, 64, 301};
    constexpr std::size_t kSignalCounts[] = {1, 2, 3, 4, 5, 9, 17};
    constexpr std::size_t kBinCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 27, 28, 29, 55, 56};
    unsigned seed = 10;
    for (std::size_t n : kSignalLengths) {
        for (std::size_t m : kSignalCounts) {
            for (std::size_t k : kBinCounts) {
                for (bool complex : {false, true}) {
                    for (Layout layout : {Layout::split, Layout::pairs}) {
                        ASSERT_EQ(firstSignalsDifference(GetParam(), n, m, k, complex, layout,
                                                         seed += 2),
                                  "");
                    }
                }
            }
        }
    }
}

// Non-finite, huge and subnormal samples among many signals: each signal's
// results as the scalar recursion gives them for it, whatever its
// neighbours in the vector hold.
TEST_P(KernelTest, ManySignalsWithSpecialSamples) {
    if (GetParam().signals == nullptr) GTEST_SKIP() << "no many-signal entry";
    unsigned seed = 500;
    for (Samples kind : kKinds) {
        for (std::size_t n : {std::size_t{2}, std::size_t{5}, std::size_t{64}}) {
            for (std::size_t m : {std::size_t{3}, std::size_t{9}}) {
                for (std::size_t k : {std::size_t{1}, std::size_t{2}, std::size_t{6}, std::size_t{16},
                                      std::size_t{40}}) {
                    for (bool complex : {false, true}) {
                        ASSERT_EQ(firstSignalsDifference(GetParam(), n, m, k, complex,
                                                         Layout::split, seed += 2 * 9, kind),
                                  "")
                            << name(kind);
                    }
                }
            }
        }
    }
}

// The coefficients many signals share (Kernel::coefficients), computed a
// vector of bins at a time with the portable sines: each bin's the bits
// binCoefficients gives it alone, at every count (every remainder of a
// vector pair), and nothing past the last bin written. (A NaN's payload is
// free here: the results write the one NaN.)
TEST_P(KernelTest, SharedCoefficientsAreEachBinsOwn) {
    if (GetParam().coefficients == nullptr) GTEST_SKIP() << "no coefficient entry";
    const auto sameBits = [](double a, double b) {
        return std::isnan(a) ? std::isnan(b) : bitsOf(a) == bitsOf(b);
    };
    const std::vector<double> bins = binList();
    for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000003}}) {
        const double step = dftpick::binStep(n);
        for (std::size_t k = 1; k <= bins.size(); k += (k < 40 ? 1 : 13)) {
            const dftpick::detail::BinCoefficients sentinel{-1.0, -2.0, -3.0};
            std::vector<dftpick::detail::BinCoefficients> co(k + 1, sentinel);
            GetParam().coefficients({bins.data(), 1}, k, step, co.data());
            for (std::size_t b = 0; b < k; ++b) {
                const dftpick::detail::BinCoefficients want =
                    dftpick::detail::binCoefficients(bins[b], step);
                ASSERT_TRUE(sameBits(co[b].s, want.s) && sameBits(co[b].c, want.c) &&
                            sameBits(co[b].a, want.a))
                    << "n=" << n << " k=" << k << " bin " << bins[b];
            }
            ASSERT_EQ(co[k].s, sentinel.s) << "wrote past k=" << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelTest, ::testing::ValuesIn(kernelsUnderTest()),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                             return std::string(info.param.name);
                         });

// The block plan: fewest passes first, then nearly equal widths, each
// width in its own layout; on a short signal, the steady widths where they
// are wide enough anyway. Widths are listed block by block.
TEST(BlockPlan, FewestPassesThenLayoutPerWidth) {
    using dftpick::detail::BlockPlan;
    using dftpick::detail::LaneBudget;
    using dftpick::detail::LaneLayout;
    constexpr LaneBudget x86{7, 12, 14};
    constexpr LaneBudget neon{14, 0, 0};
    constexpr LaneBudget slotsOnly{7, 0, 14};
    constexpr std::size_t longSignal = 1024;
    constexpr std::size_t shortSignal = 64;
    struct Case {
        LaneBudget budget;
        std::size_t vectors;
        std::size_t n;
        std::vector<std::size_t> widths;
    };
    const Case cases[] = {
        {x86, 0, longSignal, {}},
        {x86, 1, longSignal, {1}},
        {x86, 7, longSignal, {7}},
        {x86, 12, longSignal, {12}},
        {x86, 14, longSignal, {14}},  // one pass, where 12-vector blocks take two
        {x86, 15, longSignal, {8, 7}},  // a register block beside a wide one
        {x86, 24, longSignal, {12, 12}},
        {x86, 26, longSignal, {13, 13}},
        {x86, 29, longSignal, {10, 10, 9}},
        {x86, 70, longSignal, {14, 14, 14, 14, 14}},  // real K = 280, complex 140 (AVX2)
        {x86, 71, longSignal, {12, 12, 12, 12, 12, 11}},
        {x86, 70, 255, {12, 12, 12, 12, 11, 11}},  // short: six steady blocks...
        {x86, 70, 256, {14, 14, 14, 14, 14}},
        {x86, 28, shortSignal, {14, 14}},  // ...unless theirs would be narrow (10, 9, 9)
        {x86, 14, shortSignal, {14}},
        {neon, 14, longSignal, {14}},
        {neon, 15, longSignal, {8, 7}},
        {neon, 140, shortSignal, {14, 14, 14, 14, 14, 14, 14, 14, 14, 14}},
        {slotsOnly, 13, longSignal, {13}},
        {slotsOnly, 70, shortSignal, {14, 14, 14, 14, 14}},
    };
    for (const Case& c : cases) {
        const BlockPlan plan = dftpick::detail::blockPlan(c.vectors, c.n, c.budget);
        std::vector<std::size_t> widths;
        for (std::size_t i = 0; i < plan.blocks; ++i) widths.push_back(plan.blockVectors(i));
        EXPECT_EQ(widths, c.widths) << c.vectors << " vectors, n = " << c.n;
    }
    struct Width {
        LaneBudget budget;
        std::size_t vectors;
        LaneLayout layout;
    };
    const Width layouts[] = {
        {x86, 1, LaneLayout::bothInRegisters},      {x86, 7, LaneLayout::bothInRegisters},
        {x86, 8, LaneLayout::twoSamplesPerVector},  {x86, 12, LaneLayout::twoSamplesPerVector},
        {x86, 13, LaneLayout::olderInL1},           {x86, 14, LaneLayout::olderInL1},
        {neon, 14, LaneLayout::bothInRegisters},    {slotsOnly, 8, LaneLayout::olderInL1},
    };
    for (const Width& w : layouts) {
        EXPECT_EQ(dftpick::detail::blockLayout(w.vectors, w.budget), w.layout) << w.vectors;
    }
}

// The dispatcher picks the first kernel of the list that this CPU runs.
TEST(KernelList, BestIsFirstSupported) {
    const Kernel* first = nullptr;
    for (std::size_t i = 0; i < dftpick::detail::kernelCount && !first; ++i) {
        if (dftpick::detail::kernels[i].supported()) first = &dftpick::detail::kernels[i];
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&dftpick::detail::bestKernel(), first);
    EXPECT_STREQ(dftpick::detail::kernels[dftpick::detail::kernelCount - 1].name, "scalar");
}

#if defined(__x86_64__) && defined(__linux__)
// The AVX-512 kernel runs where Linux says the CPU has AVX-512F and VL: the
// kernel lists the flags only when it also keeps the 512-bit state (XCR0).
TEST(KernelList, Avx512WhereTheSystemReportsIt) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    bool listed = false;
    bool reported = false;
    while (!listed && std::getline(cpuinfo, line)) {
        listed = line.rfind("flags", 0) == 0;
        reported = listed && (line + " ").find(" avx512f ") != std::string::npos &&
                   (line + " ").find(" avx512vl ") != std::string::npos;
    }
    ASSERT_TRUE(listed) << "no flags in /proc/cpuinfo";
    EXPECT_EQ(dftpick::detail::cpuHasAvx512(), reported);
    std::printf("AVX-512 kernel %s on this CPU\n", reported ? "runs" : "does not run");
}
#endif

}  // namespace

// The stoppable evaluation: the same bits as evalBins however the work is
// cut into chunks, checks no further apart than the plan's budget, and an
// end at the check that says stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/dftpick.h"
#include "core/kernels.h"
#include "core/stop_plan.h"
#include "tests/kernels/lanes8.h"

namespace {

using dftpick::detail::ChunkStop;
using dftpick::detail::Kernel;
using dftpick::detail::KernelShape;
using dftpick::detail::StopPlan;

std::uint64_t bitsOf(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof v);
    return u;
}

// A NaN no kernel writes (they write the one NaN): a result still unwritten.
const double kUnwritten = [] {
    const std::uint64_t bits = 0x7ff80000deadbeefu;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}();

bool unwritten(double v) { return bitsOf(v) == bitsOf(kUnwritten); }

std::vector<double> randomSamples(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x) v = uniform(rng);
    return x;
}

std::vector<double> someBins(std::size_t k) {
    std::vector<double> bins(k);
    for (std::size_t b = 0; b < k; ++b) bins[b] = 1.0 + 0.73 * static_cast<double>(b) - 3.0;
    return bins;
}

struct Signal {
    std::vector<double> re, im;
    bool complex;
    std::size_t n() const { return re.size(); }
    dftpick::ConstComplexView view() const {
        return dftpick::splitView(re.data(), complex ? im.data() : nullptr);
    }
};

Signal signalOf(std::size_t n, bool complex) {
    return {randomSamples(n, 7), complex ? randomSamples(n, 8) : std::vector<double>{}, complex};
}

struct Results {
    std::vector<double> re, im;
    explicit Results(std::size_t k) : re(k, kUnwritten), im(k, kUnwritten) {}
    dftpick::ComplexView view() { return dftpick::splitView(re.data(), im.data()); }
    // Results written, from the first on (kernels write bins in order).
    std::size_t written() const {
        std::size_t b = 0;
        while (b < re.size() && !unwritten(re[b])) ++b;
        return b;
    }
};

std::string firstDifference(const Results& got, const Results& want) {
    for (std::size_t b = 0; b < got.re.size(); ++b) {
        if (bitsOf(got.re[b]) != bitsOf(want.re[b]) || bitsOf(got.im[b]) != bitsOf(want.im[b])) {
            return "bin " + std::to_string(b);
        }
    }
    return "";
}

// The kernels this CPU runs, the scalar recursion and the test-only ones
// among them.
std::vector<const Kernel*> runnableKernels() {
    static const std::vector<Kernel> testOnly = dftpick::test::testOnlyKernels();
    std::vector<const Kernel*> list;
    for (std::size_t i = 0; i < dftpick::detail::kernelCount; ++i) {
        if (dftpick::detail::kernels[i].supported()) list.push_back(&dftpick::detail::kernels[i]);
    }
    for (const Kernel& kernel : testOnly) {
        if (kernel.supported()) list.push_back(&kernel);
    }
    return list;
}

const dftpick::StopCheck kNever{[](void*) noexcept { return false; }, nullptr};

Results plainResults(const Kernel& kernel, const Signal& x, const std::vector<double>& bins) {
    Results want(bins.size());
    kernel.eval(x.view(), x.n(), dftpick::binStep(x.n()), {bins.data(), 1}, bins.size(),
                want.view());
    return want;
}

// Each kernel's checked instances, in chunks of a few samples, give the
// bits of its plain ones: every width and layout of block (k up to 60),
// the lone vector, lengths 1 and 2, odd and even, and just below, at and
// above a whole number of chunks (1 + c * i is where a chunk ends).
TEST(Stoppable, ChunksGiveTheBitsOfOneRun) {
    const std::size_t lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 31, 64, 65,
                                   66, 127, 128, 129, 130, 1001};
    const std::size_t chunks[] = {2, 4, 6, 64};
    for (const Kernel* kernel : runnableKernels()) {
        for (bool complex : {false, true}) {
            for (std::size_t n : lengths) {
                const Signal x = signalOf(n, complex);
                const std::vector<double> bins = someBins(60);
                const double step = dftpick::binStep(n);
                for (std::size_t k = 1; k <= bins.size(); ++k) {
                    const std::vector<double> first(bins.begin(), bins.begin() + k);
                    const Results want = plainResults(*kernel, x, first);
                    for (std::size_t chunk : chunks) {
                        Results got(k);
                        EXPECT_TRUE(kernel->evalStoppable(x.view(), n, step, {first.data(), 1},
                                                          k, got.view(), ChunkStop{kNever, chunk}));
                        EXPECT_EQ(firstDifference(got, want), "")
                            << kernel->name << (complex ? " complex" : " real") << " n=" << n
                            << " k=" << k << " chunk=" << chunk;
                    }
                }
            }
        }
    }
}

// The public function and each kernel through the plan, at lengths around
// the plan's own chunk ends and across its switch from parts to chunks.
TEST(Stoppable, PlannedChecksGiveTheBitsOfOneRun) {
    for (const Kernel* kernel : runnableKernels()) {
        for (bool complex : {false, true}) {
            const std::size_t k = complex ? 30 : 58;
            const StopPlan plan = dftpick::detail::stopPlan(1u << 24, k, complex, *kernel->shape);
            ASSERT_NE(plan.chunk, 0u) << kernel->name;
            for (std::size_t n : {plan.chunk, plan.chunk + 1, plan.chunk + 2, 2 * plan.chunk + 1,
                                  2 * plan.chunk + 2}) {
                const Signal x = signalOf(n, complex);
                const std::vector<double> bins = someBins(k);
                const double step = dftpick::binStep(n);
                const Results want = plainResults(*kernel, x, bins);
                Results got(k);
                EXPECT_TRUE(dftpick::detail::evalBinsStoppableWith(
                    *kernel, x.view(), n, step, {bins.data(), 1}, k, got.view(), kNever));
                EXPECT_EQ(firstDifference(got, want), "")
                    << kernel->name << (complex ? " complex" : " real") << " n=" << n;
                // One bin alone takes the public function's own path.
                Results one(1), oneWant(1);
                dftpick::evalBins(x.view(), n, step, {bins.data(), 1}, 1, oneWant.view());
                EXPECT_TRUE(dftpick::evalBinsStoppable(x.view(), n, step, {bins.data(), 1}, 1,
                                                       one.view(), kNever));
                EXPECT_EQ(firstDifference(one, oneWant), "") << "lone bin, n=" << n;
            }
        }
    }
}

// What a check sees: at each call, how many results are written.
struct Watch {
    const Results* results;
    std::vector<std::size_t> writtenAtCall;
    std::size_t stopAtCall = 0;  // 1-based; 0: never
    static bool stop(void* context) noexcept {
        Watch& w = *static_cast<Watch*>(context);
        w.writtenAtCall.push_back(w.results->written());
        return w.writtenAtCall.size() == w.stopAtCall;
    }
    dftpick::StopCheck check() { return {stop, this}; }
};

// The steps of a kernel's blocks that a run of `bins` bins takes at most.
double workOfBins(const KernelShape& shape, std::size_t n, bool complex, std::size_t bins) {
    const double lanesPerBin = complex ? 2.0 : 1.0;
    const double vectors =
        std::ceil(static_cast<double>(bins) * lanesPerBin / static_cast<double>(shape.lanes));
    return vectors * static_cast<double>(n) +
           static_cast<double>(bins * shape.binSetUp);
}

struct Call {
    std::size_t n, k;
    bool complex;
};

// Calls in both of the plan's regimes: parts of many bins (a short signal,
// or one sample, where the set-up is all the work), and a long signal's
// blocks checked within their recursion, a lone bin among them.
const Call kCalls[] = {
    {1, 100000, false}, {1, 60000, true}, {3000, 2000, false}, {2001, 1500, true},
    {300001, 60, false}, {200000, 30, true}, {(1u << 19) + 3, 1, false},
    {(1u << 19) + 2, 1, true}, {70000, 57, false},
};

// Between two results that become visible to the check, there are as many
// checks as the work of the bins finished in between asks for: never more
// than the budget of steps per check (and a bin's set-up) of unwatched work.
TEST(Stoppable, WorkBetweenChecksStaysWithinTheBudget) {
    for (const Kernel* kernel : runnableKernels()) {
        for (const Call& c : kCalls) {
            // The lone bin runs the scalar recursion whatever the kernel.
            const KernelShape& shape = c.k == 1 ? dftpick::detail::scalarShape : *kernel->shape;
            const Signal x = signalOf(c.n, c.complex);
            const std::vector<double> bins = someBins(c.k);
            Results got(c.k);
            Watch watch{&got, {}};
            const bool finished =
                c.k == 1 ? dftpick::evalBinsStoppable(x.view(), c.n, dftpick::binStep(c.n),
                                                      {bins.data(), 1}, c.k, got.view(),
                                                      watch.check())
                         : dftpick::detail::evalBinsStoppableWith(
                               *kernel, x.view(), c.n, dftpick::binStep(c.n), {bins.data(), 1},
                               c.k, got.view(), watch.check());
            ASSERT_TRUE(finished);
            const std::vector<std::size_t>& at = watch.writtenAtCall;
            SCOPED_TRACE(testing::Message() << kernel->name << " n=" << c.n << " k=" << c.k
                                            << (c.complex ? " complex" : " real") << ", "
                                            << at.size() << " checks");
            ASSERT_FALSE(at.empty());
            EXPECT_EQ(at.front(), 0u) << "work before the first check";
            // The visible results, with the end as one more look.
            std::vector<std::size_t> seen = at;
            seen.push_back(c.k);
            const double budget = static_cast<double>(shape.stepsPerCheck);
            const double slack = static_cast<double>(shape.binSetUp * 2 * shape.lanes);
            std::size_t since = 0;  // the look at which the last results showed
            for (std::size_t i = 1; i < seen.size(); ++i) {
                if (seen[i] == seen[since]) continue;
                const double work = workOfBins(shape, c.n, c.complex, seen[i] - seen[since]);
                const double checks = static_cast<double>(i - since);
                EXPECT_LE(work, checks * budget + slack)
                    << "bins " << seen[since] << " to " << seen[i] << " over " << checks
                    << " checks";
                since = i;
            }
        }
    }
}

// A check that says stop at its j-th call ends the evaluation there: false,
// no more calls, and no result written after it.
TEST(Stoppable, StopsAtTheCheckThatSaysSo) {
    for (const Kernel* kernel : runnableKernels()) {
        for (const Call& c : kCalls) {
            const Signal x = signalOf(c.n, c.complex);
            const std::vector<double> bins = someBins(c.k);
            const double step = dftpick::binStep(c.n);
            const auto run = [&](Watch& watch, Results& got) {
                return c.k == 1 ? dftpick::evalBinsStoppable(x.view(), c.n, step,
                                                             {bins.data(), 1}, c.k, got.view(),
                                                             watch.check())
                                : dftpick::detail::evalBinsStoppableWith(
                                      *kernel, x.view(), c.n, step, {bins.data(), 1}, c.k,
                                      got.view(), watch.check());
            };
            Results all(c.k);
            Watch count{&all, {}};
            ASSERT_TRUE(run(count, all));
            const std::size_t calls = count.writtenAtCall.size();
            for (std::size_t j : {std::size_t{1}, std::size_t{2}, calls / 2 + 1, calls}) {
                if (j == 0 || j > calls) continue;
                SCOPED_TRACE(testing::Message() << kernel->name << " n=" << c.n << " k=" << c.k
                                                << (c.complex ? " complex" : " real")
                                                << ", stop at check " << j << " of " << calls);
                Results got(c.k);
                Watch watch{&got, {}, j};
                EXPECT_FALSE(run(watch, got));
                EXPECT_EQ(watch.writtenAtCall.size(), j);
                EXPECT_EQ(got.written(), watch.writtenAtCall.back());
                for (std::size_t b = got.written(); b < c.k; ++b) {
                    ASSERT_TRUE(unwritten(got.re[b]) && unwritten(got.im[b])) << "bin " << b;
                }
            }
        }
    }
}

// No bins: no view is touched and the check is never called.
TEST(Stoppable, NoBinsAsksNothing) {
    const dftpick::StopCheck fails{[](void*) noexcept {
                                       ADD_FAILURE() << "check called without bins";
                                       return true;
                                   },
                                   nullptr};
    for (std::size_t n : {std::size_t{0}, std::size_t{5}}) {
        EXPECT_TRUE(dftpick::evalBinsStoppable({nullptr, nullptr, 1}, n, dftpick::binStep(n),
                                               {nullptr, 1}, 0, {nullptr, nullptr, 1}, fails));
    }
}

// The plan: whole parts of blockBins bins while a budget holds them, checks
// within the recursion beyond, at most a budget of the widest block apart.
TEST(StopPlan, PartsWhileTheyFitThenChunks) {
    using dftpick::detail::stopPlan;
    // Shapes with the set-up costs of the C library's sines, whatever the
    // build's: the cases below are worked out for them.
    constexpr std::size_t budget = dftpick::detail::laneStepsPerCheck;   // 2^20
    constexpr KernelShape avx2{4, 14, budget, 64, dftpick::detail::laneStepPicos, nullptr};
    constexpr KernelShape neon{2, 14, budget, 64, dftpick::detail::laneStepPicos, nullptr};
    constexpr KernelShape avx512{8, 14, budget, 64, dftpick::detail::laneStepPicos, nullptr};
    constexpr KernelShape scalar{1, 1, dftpick::detail::scalarStepsPerCheck, 8, dftpick::detail::scalarStepPicos, nullptr};
    constexpr std::size_t chunk14 = budget / 14 / 2 * 2;                 // 74898
    struct Case {
        std::size_t n, k;
        bool complex;
        KernelShape shape;
        std::size_t partBins, chunk;
    };
    const Case cases[] = {
        {1000, 0, false, avx2, 0, 0},              // nothing to check
        {64, 2000, false, avx2, 2000, 0},          // the whole call within one budget
        {64, 20000, false, avx2, 13104, 0},        // 2^22 / (64 + 4 * 64) bins, in blockBins
        {64, 20000, true, avx2, 10920, 0},         // 2^22 / (128 + 256)
        {1, 100000000, false, avx2, 16296, 0},     // set-up is the work: 2^22 / 257
        {65536, 280, false, avx2, 56, 0},          // one block per part
        {74000, 57, false, avx2, 56, 0},           // ... which just fits
        {74800, 57, false, avx2, 57, chunk14},     // ... and just not: checks per block
        {65536, 140, true, avx2, 140, chunk14},
        {1u << 28, 56, false, avx2, 56, chunk14},  // long: checks within the block
        {1u << 27, 28, true, avx2, 28, chunk14},
        {1u << 28, 56, false, neon, 56, chunk14},
        {(1u << 20) - 128, 2, false, avx2, 2, 0},  // one vector and set-up: 2^20 steps
        {(1u << 20) - 127, 2, false, avx2, 2, chunk14},
        {70000, 57, false, avx2, 56, 0},           // 57 bins take 15 vectors: 2 parts
        {50000, 280, false, avx512, 112, 0},       // eight lanes: parts of a widest block,
        {80000, 280, false, avx512, 280, chunk14}, // 112 bins, or checks per block
        {1u << 29, 1, false, scalar, 1, 1u << 17}, // the lone bin: the scalar recursion
        {1u << 28, 1, true, scalar, 1, 1u << 16},  // two steps a sample
        {(1u << 17) - 8, 1, false, scalar, 1, 0},  // within one budget
        {100, 2000, false, scalar, 1176, 0},       // 2^17 / 108, in blockBins
        {3000, 2000, false, scalar, 2000, 1u << 17},  // fewer than blockBins fit: per bin
    };
    for (const Case& c : cases) {
        const StopPlan plan = stopPlan(c.n, c.k, c.complex, c.shape);
        EXPECT_EQ(plan.partBins, c.partBins) << "n=" << c.n << " k=" << c.k;
        EXPECT_EQ(plan.chunk, c.chunk) << "n=" << c.n << " k=" << c.k;
    }
}

}  // namespace

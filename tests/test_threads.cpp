// evalStack, the stack of signals on threads: each signal's bits as evalBins
// gives them alone whatever the thread count and the dimension the signals
// lie along; workers that cannot start; a stop asked for by the caller's
// check while workers run; the caller's floating-point control state in
// every worker; and the plan that decides how many threads a call is worth.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/dftpick.h"
#include "core/eval_stack.h"
#include "core/kernels.h"
#include "core/thread_plan.h"

namespace {

using dftpick::detail::KernelShape;
using dftpick::detail::StackWork;
using dftpick::detail::Worker;

// A stack as an array: dims, the signals along dimension `along` (from 0).
struct Shape {
    std::vector<std::size_t> dims;
    std::size_t along;
    std::size_t k;

    std::size_t size(std::size_t from, std::size_t to) const {
        std::size_t p = 1;
        for (std::size_t d = from; d < to && d < dims.size(); ++d) p *= dims[d];
        return p;
    }
    dftpick::SignalStack stack() const {
        const std::size_t n = along < dims.size() ? dims[along] : 1;
        return {n, size(0, along), along < dims.size() ? size(along + 1, dims.size()) : 1};
    }
};

struct Data {
    std::vector<double> re, im, bins;
};

Data dataFor(const Shape& shape, bool complex, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const dftpick::SignalStack s = shape.stack();
    Data d;
    d.re.resize(s.n * s.inner * s.outer);
    for (double& v : d.re) v = u(rng);
    if (complex) {
        d.im.resize(d.re.size());
        for (double& v : d.im) v = u(rng);
    }
    for (std::size_t b = 0; b < shape.k; ++b) d.bins.push_back(1.0 + 0.37 * static_cast<double>(b * b % 97));
    return d;
}

struct Result {
    std::vector<double> re, im;
};

// What evalBins gives each signal alone, copied out of place and put where
// the stack's layout says.
Result alone(const Shape& shape, const Data& d) {
    const dftpick::SignalStack s = shape.stack();
    const std::size_t k = shape.k;
    Result r{std::vector<double>(k * s.inner * s.outer), std::vector<double>(k * s.inner * s.outer)};
    std::vector<double> xr(s.n), xi(s.n), yr(k), yi(k);
    for (std::size_t o = 0; o < s.outer; ++o) {
        for (std::size_t i = 0; i < s.inner; ++i) {
            for (std::size_t j = 0; j < s.n; ++j) {
                xr[j] = d.re[o * s.inner * s.n + j * s.inner + i];
                if (!d.im.empty()) xi[j] = d.im[o * s.inner * s.n + j * s.inner + i];
            }
            dftpick::evalBins({xr.data(), d.im.empty() ? nullptr : xi.data()}, s.n,
                              dftpick::binStep(s.n), d.bins.data(), k, {yr.data(), yi.data()});
            for (std::size_t b = 0; b < k; ++b) {
                r.re[o * s.inner * k + b * s.inner + i] = yr[b];
                r.im[o * s.inner * k + b * s.inner + i] = yi[b];
            }
        }
    }
    return r;
}

// The stack in split storage or as (re, im) pairs, the result the same way.
enum class Layout { split, pairs };

std::atomic<std::size_t> started{0};
std::atomic<unsigned long long> startedIndices{0};  // bit i: worker i started
bool countingStart(Worker& slot, StackWork& work, std::size_t index) {
    const bool ok = dftpick::detail::startWorker(slot, work, index);
    if (ok) {
        started.fetch_add(1);
        if (index < 64) startedIndices.fetch_or(1ull << index);
    }
    return ok;
}
bool oddFail(Worker& slot, StackWork& work, std::size_t index) {
    return index % 2 == 0 && countingStart(slot, work, index);
}
bool noneStart(Worker&, StackWork&, std::size_t) { return false; }
bool firstOnly(Worker& slot, StackWork& work, std::size_t index) {
    return index == 1 && countingStart(slot, work, index);
}

bool run(const Shape& shape, const Data& d, Layout layout, std::size_t threads, Result& out,
         dftpick::StopCheck check = {nullptr, nullptr},
         dftpick::detail::WorkerStart start = countingStart) {
    const dftpick::SignalStack s = shape.stack();
    const std::size_t count = s.n * s.inner * s.outer, results = shape.k * s.inner * s.outer;
    const bool complex = !d.im.empty();
    out.re.assign(results, -7.0);
    out.im.assign(results, -7.0);
    const double step = dftpick::binStep(s.n);
    const dftpick::RealView bins{d.bins.data(), 1};
    if (layout == Layout::split) {
        return dftpick::detail::evalStackWith(
            {d.re.data(), complex ? d.im.data() : nullptr, 1}, s, step, bins, shape.k,
            {out.re.data(), out.im.data(), 1}, threads, check, start);
    }
    std::vector<double> x(complex ? 2 * count : count), y(2 * results);
    for (std::size_t j = 0; j < count; ++j) {
        if (complex) {
            x[2 * j] = d.re[j];
            x[2 * j + 1] = d.im[j];
        } else {
            x[j] = d.re[j];
        }
    }
    const dftpick::ConstComplexView xv = complex ? dftpick::pairView(static_cast<const double*>(x.data()))
                                                 : dftpick::ConstComplexView{x.data(), nullptr, 1};
    const bool done = dftpick::detail::evalStackWith(xv, s, step, bins, shape.k,
                                                     dftpick::pairView(y.data()), threads, check, start);
    for (std::size_t j = 0; j < results; ++j) {
        out.re[j] = y[2 * j];
        out.im[j] = y[2 * j + 1];
    }
    return done;
}

bool sameBits(const Result& a, const Result& b) {
    return a.re.size() == b.re.size() && a.im.size() == b.im.size() &&
           std::memcmp(a.re.data(), b.re.data(), a.re.size() * sizeof(double)) == 0 &&
           std::memcmp(a.im.data(), b.im.data(), a.im.size() * sizeof(double)) == 0;
}

// Shapes whose work the plan gives many threads (a few milliseconds on one),
// split unevenly: signal ranges that do not divide, parts of 56 bins and a
// rest, fewer signals than threads (bins split), signals side by side short
// enough for the scratch copy and too long for it, and signals of one sample
// along a dimension beyond the array's.
const Shape shapes[] = {
    {{997, 601}, 0, 61},
    {{60001, 3}, 0, 150},
    {{7, 301, 150}, 1, 19},
    {{3, 5, 4100, 20}, 2, 9},
    {{9, 11, 130, 17}, 3, 23},
    {{640, 2000}, 2, 3},
};

TEST(EvalStack, EachSignalsBitsOnAnyThreads) {
    const std::size_t cpus = dftpick::availableCpus();
    unsigned seed = 1;
    for (const Shape& shape : shapes) {
        for (bool complex : {false, true}) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(shape.dims) << " along "
                                            << shape.along << " k=" << shape.k
                                            << (complex ? " complex" : " real"));
            const Data d = dataFor(shape, complex, seed++);
            const Result want = alone(shape, d);
            for (Layout layout : {Layout::split, Layout::pairs}) {
                for (std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                            std::size_t{8}, std::size_t{15}, cpus}) {
                    SCOPED_TRACE(testing::Message() << threads << " threads"
                                                    << (layout == Layout::pairs ? ", pairs" : ""));
                    Result got;
                    started = 0;
                    ASSERT_TRUE(run(shape, d, layout, threads, got));
                    EXPECT_TRUE(sameBits(got, want));
                    EXPECT_LT(started.load(), threads);
                    if (threads == 1) {
                        EXPECT_EQ(started.load(), 0u);
                    }
                }
            }
        }
    }
}

// The plan gives these shapes threads on every kernel of the list, not only
// on this CPU's: the test above ran workers wherever it runs.
TEST(EvalStack, TheShapesAboveRunOnWorkers) {
    for (std::size_t i = 0; i < dftpick::detail::kernelCount; ++i) {
        const dftpick::detail::Kernel& kernel = dftpick::detail::kernels[i];
        for (const Shape& shape : shapes) {
            const dftpick::SignalStack s = shape.stack();
            const auto plan = dftpick::detail::threadPlan(s.n, s.inner * s.outer, shape.k, false,
                                                          *kernel.shape, 8);
            EXPECT_GE(plan.threads, 2u) << kernel.name << " " << testing::PrintToString(shape.dims);
        }
    }
}

// A worker that cannot start leaves its units to the others: the same bits,
// with every other worker, or none, started.
TEST(EvalStack, WorkersThatCannotStartLeaveTheirShare) {
    const Shape shape = shapes[0];
    const Data d = dataFor(shape, true, 5);
    const Result want = alone(shape, d);
    for (auto start : {oddFail, noneStart}) {
        Result got;
        started = 0;
        startedIndices = 0;
        ASSERT_TRUE(run(shape, d, Layout::split, 8, got, {nullptr, nullptr}, start));
        EXPECT_TRUE(sameBits(got, want));
        // Even workers only, worker 2 always (it starts before the caller takes
        // any work); 4 and 6 unless the work ran out first, as it can on a
        // loaded machine.
        const unsigned long long indices = startedIndices.load();
        if (start == noneStart) {
            EXPECT_EQ(indices, 0u);
        } else {
            EXPECT_EQ(indices & ~0b1010100ull, 0u) << indices;
            EXPECT_NE(indices & 0b100ull, 0u) << indices;
        }
    }
}

// The caller's check says stop while a worker runs: false, and no worker
// writes after the return; asked before any work, nothing is written. One
// worker only, so that the caller, its starts done at once, asks a second
// time at its first piece, with most of the work left (with seven, a
// machine that starts threads slowly, as wine on two loaded cores, had the
// workers finish the call before the caller's next ask).
struct Asks {
    std::atomic<std::size_t> asked{0};
    std::size_t stopAt;
    std::thread::id caller;
    std::atomic<bool> elsewhere{false};
};
bool askStop(void* context) noexcept {
    Asks& a = *static_cast<Asks*>(context);
    if (std::this_thread::get_id() != a.caller) a.elsewhere = true;
    return ++a.asked == a.stopAt;
}

TEST(EvalStack, StopsAllWorkersOnTheCallersCheck) {
    const Shape shape{{16384, 800}, 0, 112};  // about 0.6 s on one AVX2 core, unstopped
    const Data d = dataFor(shape, false, 9);
    for (std::size_t stopAt : {std::size_t{1}, std::size_t{2}}) {
        Asks asks;
        asks.stopAt = stopAt;
        asks.caller = std::this_thread::get_id();
        Result got;
        started = 0;
        EXPECT_FALSE(run(shape, d, Layout::split, 8, got, {askStop, &asks}, firstOnly));
        EXPECT_FALSE(asks.elsewhere) << "a worker asked the caller's check";
        EXPECT_EQ(asks.asked.load(), stopAt);
        EXPECT_EQ(started.load(), stopAt == 1 ? 0u : 1u);  // asked once before any start
        const Result atReturn = got;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(sameBits(got, atReturn)) << "written after the return";
        std::size_t written = 0;
        for (double v : got.re) written += v != -7.0;
        EXPECT_LT(written, got.re.size());
        if (stopAt == 1) {
            EXPECT_EQ(written, 0u);
        }
    }
}

// Workers compute in the caller's rounding mode: rounded upward, the
// threaded call gives what one thread gives in that mode, which differs
// from the nearest-rounded bits.
TEST(EvalStack, WorkersTakeTheCallersRounding) {
    const Shape shape = shapes[0];
    const Data d = dataFor(shape, false, 3);
    Result nearest, upOne, upMany;
    ASSERT_TRUE(run(shape, d, Layout::split, 1, nearest));
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    started = 0;
    const bool one = run(shape, d, Layout::split, 1, upOne);
    const bool many = run(shape, d, Layout::split, 8, upMany);
    std::fesetround(FE_TONEAREST);
    ASSERT_TRUE(one && many);
    EXPECT_GT(started.load(), 0u);
    EXPECT_FALSE(sameBits(upOne, nearest));
    EXPECT_TRUE(sameBits(upMany, upOne));
}

// The plan: no threads for work below its threshold (0.1-0.3 ms of a
// lane kernel's time on one core), then as many as save time, never more
// than asked for, nor more than there are units; the bins split into
// parts of whole vectors when there are fewer signals than threads. On
// shapes like the x86 kernels' (kernels_x86.cpp), so that the table is the
// same on every CPU: stacks whose bins fit one 4-lane vector are planned as
// the 4-lane kernel runs them.
TEST(ThreadPlan, Thresholds) {
    using dftpick::detail::threadPlan;
    static constexpr KernelShape lanes4 = dftpick::detail::laneKernelShape(4, 14, {280, 340, 420});
    static constexpr KernelShape lanes8 = dftpick::detail::laneKernelShape(8, 14, {300, 260, 290}, &lanes4);
    struct Case {
        std::size_t n, m, k;
        bool complex;
        std::size_t wanted;
        std::size_t threads, partBins, unitSignals;
    };
    const Case cases[] = {
        // the shapes on 15 CPUs, by their estimate on one thread
        {205, 390, 8, false, 15, 1, 8, 390},          // 0.02 ms: none
        {205, 390, 8, true, 15, 1, 8, 390},           // 0.05 ms: none
        {64, 20000, 2, false, 15, 4, 2, 1250},        // 0.35 ms (as 4 lanes)
        {64, 20000, 2, true, 15, 5, 2, 1000},         // 0.71 ms (as 4 lanes)
        {1024, 2000, 4, false, 15, 5, 4, 100},        // 0.72 ms (as 4 lanes)
        {1024, 2000, 4, true, 15, 5, 4, 100},         // 0.61 ms
        {256, 10000, 16, false, 15, 8, 16, 313},      // 1.6 ms
        {256, 10000, 16, false, 4, 4, 16, 625},       // as many as asked for
        {4096, 2000, 16, true, 15, 15, 16, 34},       // 9.8 ms
        {1024, 50000, 4, false, 15, 15, 4, 834},      // 18 ms
        // one or two long signals: their bins in parts of whole vectors
        {1 << 24, 1, 280, false, 15, 12, 24, 1},
        {1 << 24, 1, 280, false, 8, 7, 40, 1},
        {1 << 20, 2, 16, false, 15, 4, 8, 1},
        // one thread asked for, or nothing to do
        {4096, 2000, 16, true, 1, 1, 16, 2000},
        {4096, 2000, 16, true, 0, 1, 16, 2000},
        {4096, 2000, 0, true, 15, 1, 0, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " x " << c.m << ", " << c.k
                                        << (c.complex ? " complex" : " real") << ", " << c.wanted
                                        << " wanted");
        const auto plan = threadPlan(c.n, c.m, c.k, c.complex, lanes8, c.wanted);
        EXPECT_EQ(plan.threads, c.threads);
        EXPECT_EQ(plan.partBins, c.partBins);
        EXPECT_EQ(plan.unitSignals, c.unitSignals);
        if (c.k * (c.complex ? 2 : 1) <= 4) {
            EXPECT_EQ(dftpick::detail::singleThreadPicos(c.n, c.m, c.k, c.complex, lanes8),
                      dftpick::detail::singleThreadPicos(c.n, c.m, c.k, c.complex, lanes4));
        }
    }
    // The least work that takes two threads, and that the model never
    // makes slower than one.
    for (const KernelShape* kernel : {&lanes4, &lanes8}) {
        double threshold = 0;
        for (std::size_t m = 1; m < 100000; ++m) {
            const auto plan = threadPlan(1000, m, 4, false, *kernel, 15);
            const double work = dftpick::detail::singleThreadPicos(1000, m, 4, false, *kernel);
            if (plan.threads > 1) {
                if (threshold == 0) threshold = work;
                EXPECT_LT(dftpick::detail::threadedPicos(work, plan.threads), work);
            }
        }
        EXPECT_GE(threshold, 0.1e9) << kernel->lanes << " lanes";
        EXPECT_LE(threshold, 0.3e9) << kernel->lanes << " lanes";
    }
}

#if defined(__linux__)
TEST(AvailableCpus, FollowsTheAffinityMask) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(dftpick::availableCpus(), static_cast<std::size_t>(CPU_COUNT(&before)));
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(dftpick::availableCpus(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}
#endif

}  // namespace

// First: exact arithmetic for all of this file.
#include "core/strict_fp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "core/dftpick.h"
#include "core/eval_stack.h"
#if DFTPICK_POSIX_THREADS
#include <signal.h>
#else
#include <functional>
#include <system_error>
#include <thread>
#endif
#include "core/fp_control.h"
#include "core/kernels.h"
#include "core/thread_plan.h"

namespace dftpick {
namespace detail {

struct StackWork {
    const Kernel* kernel;
    ConstComplexView x;
    SignalStack stack;
    std::size_t m;
    double step;
    RealView bins;
    std::size_t k;
    ComplexView out;
    ThreadPlan plan;
    std::size_t ranges;  // ranges of signals per part of bins
    std::size_t units;
    FpControl fp;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    WorkerStart start;
    Worker* workers;  // the caller's, [0, plan.threads)
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t running = 0;  // workers started and not yet ended (under mutex)
};

namespace {

// A worker's check: only the flag the caller raises.
bool workerStop(void* context) noexcept {
    return static_cast<StackWork*>(context)->stopped.load(std::memory_order_relaxed);
}

// The caller's check: the flag, or the host's check, which raises it.
struct CallerCheck {
    StackWork* work;
    StopCheck host;
};
bool callerStop(void* context) noexcept {
    CallerCheck& c = *static_cast<CallerCheck*>(context);
    if (c.work->stopped.load(std::memory_order_relaxed)) return true;
    if (c.host.stop == nullptr || !c.host.stop(c.host.context)) return false;
    c.work->stopped.store(true, std::memory_order_relaxed);
    return true;
}

// Signals [s0, s0 + count) of a stack whose signals lie side by side (inner
// > 1) at the part of bins from `first` on: up to scratchSamples samples'
// worth of signals at once copied into a scratch of the thread's own, so
// that the kernel takes them as a stack of signals one after the other
// (many signals at a few bins share vectors), the results scattered to
// their places; signals of which fewer than two fit read in place at their
// stride. Measured on the 15-core machine (bench/bench_cols.m's machine,
// loaded), one thread, against the same signals one after the other: 64
// samples (64 signals a copy) as fast; 256-2048 samples 1.5-6.5 times as
// long, the fewer signals a copy the slower; in place, 4097 samples, 2.2
// times at 16 bins and 6.4 at 2 (one signal's recursion alone, latency
// bound), where a copy of one signal at a time took 1.7 times longer still.
bool evalSideBySide(const StackWork& w, std::size_t s0, std::size_t count, std::size_t first,
                    std::size_t bins, const BinCoefficients* co, StopCheck check) {
    const std::size_t n = w.stack.n, inner = w.stack.inner, k = w.k;
    const bool complex = w.x.im != nullptr;
    const std::ptrdiff_t xs = w.x.stride, ys = w.out.stride;
    auto signalAt = [&](std::size_t s) { return (s / inner) * inner * n + s % inner; };
    auto resultAt = [&](std::size_t s) { return (s / inner) * inner * k + first * inner + s % inner; };
    if (n > scratchSamples / 2) {
        for (std::size_t s = s0; s < s0 + count; ++s) {
            const ConstComplexView x = w.x.from(signalAt(s));
            const ComplexView y = w.out.from(resultAt(s));
            if (!evalPartStoppable(*w.kernel, {x.re, x.im, xs * static_cast<std::ptrdiff_t>(inner)},
                                   n, 1, w.step, w.bins.from(first), co, bins,
                                   {y.re, y.im, ys * static_cast<std::ptrdiff_t>(inner)}, 0,
                                   check)) {
                return false;
            }
        }
        return true;
    }
    constexpr std::size_t scratchResults = 4096;
    double re[scratchSamples], im[scratchSamples];
    double yr[scratchResults], yi[scratchResults];
    std::size_t at[scratchSamples];
    const std::size_t bySamples = scratchSamples / n, byResults = scratchResults / bins;
    const std::size_t perCopy = bySamples < byResults ? bySamples : byResults;  // signals
    for (std::size_t s = s0; s < s0 + count; s += perCopy) {
        if (check.stop(check.context)) return false;
        const std::size_t g = s0 + count - s < perCopy ? s0 + count - s : perCopy;
        for (std::size_t i = 0; i < g; ++i) at[i] = signalAt(s + i);
        for (std::size_t j = 0; j < n; ++j) {
            const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(j * inner) * xs;
            for (std::size_t i = 0; i < g; ++i) {
                const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(at[i]) * xs + from;
                re[i * n + j] = w.x.re[e];
                if (complex) im[i * n + j] = w.x.im[e];
            }
        }
        w.kernel->signals({re, complex ? im : nullptr, 1}, n, g, co, bins, {yr, yi, 1}, bins);
        for (std::size_t i = 0; i < g; ++i) {
            const ComplexView y = w.out.from(resultAt(s + i));
            for (std::size_t b = 0; b < bins; ++b) {
                const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(b * inner) * ys;
                y.re[e] = yr[i * bins + b];
                y.im[e] = yi[i * bins + b];
            }
        }
    }
    return true;
}

// One unit of the plan: a range of signals at one part of the bins.
bool runUnit(const StackWork& w, std::size_t unit, StopCheck check) {
    const std::size_t part = unit / w.ranges, range = unit % w.ranges;
    const std::size_t first = part * w.plan.partBins;
    const std::size_t bins = w.k - first < w.plan.partBins ? w.k - first : w.plan.partBins;
    const std::size_t s0 = range * w.plan.unitSignals;
    const std::size_t count = w.m - s0 < w.plan.unitSignals ? w.m - s0 : w.plan.unitSignals;
    BinCoefficients co[blockBins];
    w.kernel->coefficients(w.bins.from(first), bins, w.step, co);
    if (w.stack.inner == 1) {
        const std::size_t n = w.stack.n;
        return evalPartStoppable(*w.kernel, w.x.from(s0 * n), n, count, w.step,
                                 w.bins.from(first), co, bins, w.out.from(s0 * w.k + first), w.k,
                                 check);
    }
    return evalSideBySide(w, s0, count, first, bins, co, check);
}

// Units from the shared counter until none is left or a stop.
void takeUnits(StackWork& w, StopCheck check) {
    for (;;) {
        if (w.stopped.load(std::memory_order_relaxed)) return;
        const std::size_t unit = w.next.fetch_add(1, std::memory_order_relaxed);
        if (unit >= w.units) return;
        if (!runUnit(w, unit, check)) return;
    }
}

// How often the caller asks the host while it waits for the workers.
constexpr std::chrono::milliseconds waitPoll{1};

}  // namespace

namespace {
// Worker `index` of the call, if there is work left for it. Counted as
// running before it starts, so that the caller, which waits until none is,
// sees every slot written.
void startIfWorthIt(StackWork& w, std::size_t index) {
    if (index >= w.plan.threads || w.stopped.load(std::memory_order_relaxed) ||
        w.next.load(std::memory_order_relaxed) >= w.units) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        ++w.running;
    }
    if (!w.start(w.workers[index], w, index)) {
        std::lock_guard<std::mutex> lock(w.mutex);
        --w.running;
    }
}
}  // namespace

void runWorker(StackWork& w, std::size_t) {
    w.fp.apply();
    takeUnits(w, StopCheck{workerStop, &w});
    std::lock_guard<std::mutex> lock(w.mutex);
    --w.running;
    w.finished.notify_one();
}

#if DFTPICK_POSIX_THREADS
namespace {
void* workerMain(void* slot) {
    const Worker& worker = *static_cast<Worker*>(slot);
    runWorker(*worker.work, worker.index);
    return nullptr;
}
}  // namespace

bool startWorker(Worker& slot, StackWork& work, std::size_t index) {
    slot.work = &work;
    slot.index = index;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setstacksize(&attributes, workerStack);
    // Signals go to the caller, whose host's handlers expect them there:
    // the new thread starts with all of them blocked.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    slot.started = pthread_create(&slot.thread, &attributes, workerMain, &slot) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    return slot.started;
}

namespace {
void joinWorker(Worker& slot) {
    if (slot.started) pthread_join(slot.thread, nullptr);
    slot.started = false;
}
}  // namespace
#else
bool startWorker(Worker& slot, StackWork& work, std::size_t index) {
    try {
        slot.thread = std::thread(runWorker, std::ref(work), index);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

namespace {
void joinWorker(Worker& slot) {
    if (slot.thread.joinable()) slot.thread.join();
}
}  // namespace
#endif

bool evalStackWith(const ConstComplexView& signals, const SignalStack& stack, double step,
                   RealView bins, std::size_t k, const ComplexView& out, std::size_t threads,
                   StopCheck check, WorkerStart start) {
    const std::size_t m = stack.inner * stack.outer;
    if (k == 0 || m == 0) return true;  // touches no view
    const Kernel& kernel = bestKernel();
    const ThreadPlan plan =
        threadPlan(stack.n, m, k, signals.im != nullptr, *kernel.shape, threads);
    if (plan.threads == 1 && stack.inner == 1) {
        return evalSignalsStoppable(signals, stack.n, m, step, bins, k, out, check);
    }
    StackWork w;
    w.kernel = &kernel;
    w.x = signals;
    w.stack = stack;
    w.m = m;
    w.step = step;
    w.bins = bins;
    w.k = k;
    w.out = out;
    w.plan = plan;
    w.ranges = (m + plan.unitSignals - 1) / plan.unitSignals;
    w.units = w.ranges * ((k + plan.partBins - 1) / plan.partBins);
    w.fp = FpControl::current();
    CallerCheck caller{&w, check};
    const StopCheck callerCheck{callerStop, &caller};

    // An interrupt that came before the call is answered before any thread
    // starts.
    if (callerStop(&caller)) return false;
    Worker workers[maxThreads];
    w.start = start;
    w.workers = workers;
    for (std::size_t t = 1; t < plan.threads; ++t) startIfWorthIt(w, t);
    takeUnits(w, callerCheck);
    // The host is asked while the workers finish, so that an interrupt is
    // answered within a poll and a worker's piece.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(w.mutex);
            if (w.finished.wait_for(lock, waitPoll, [&w] { return w.running == 0; })) break;
        }
        callerStop(&caller);
    }
    for (std::size_t t = 1; t < plan.threads; ++t) {
        joinWorker(workers[t]);
    }
    return !w.stopped.load(std::memory_order_relaxed);
}

}  // namespace detail

bool evalStack(const ConstComplexView& signals, const SignalStack& stack, double step,
               RealView bins, std::size_t k, const ComplexView& out, std::size_t threads,
               StopCheck check) {
    return detail::evalStackWith(signals, stack, step, bins, k, out, threads, check,
                                 detail::startWorker);
}

}  // namespace dftpick

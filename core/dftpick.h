// dftpick core: the DFT of a signal at a list of bins, one Goertzel
// recursion per bin, every operation rounded in a fixed grouping so the
// results are the same bits on every build.
//
// Host-free: plain views over storage owned by the caller. Nothing is
// allocated, nothing is kept between calls, nothing is reported; the caller
// checks its inputs (see evalBins' precondition).
#pragma once

// C++17 or later. gcc 11+ and clang 16+ default to it; clang 13 and 14 do
// not. The missing include ends the compilation at this message.
#if __cplusplus < 201703L
#error "dftpick: needs C++17. Add -std=c++17 to the compile line (mkoctfile --mex -std=c++17 ...)."
#include "dftpick: C++17 needed"
#endif

#include <cstddef>
#include <type_traits>

namespace dftpick {

// A sequence of complex doubles stored as two parallel arrays (the host's own
// layout). A real sequence has im == nullptr. The length travels beside it.
template <class T>
struct BasicSplitComplex {
    T* re;
    T* im;
};
using SplitComplex = BasicSplitComplex<double>;             // written
using ConstSplitComplex = BasicSplitComplex<const double>;  // read only

// A sequence of complex doubles in any of the layouts hosts use: element j
// has its real part at re[j * stride] and its imaginary part at
// im[j * stride]. Two parallel arrays are {re, im, 1}; (re, im) pairs are
// {p, p + 1, 2}. A real sequence has im == nullptr. Nothing is copied: the
// kernels read and write through the view.
template <class T>
struct BasicComplexView {
    T* re;
    T* im;
    std::ptrdiff_t stride;

    // A writable view reads as a read-only one.
    template <class U, class = std::enable_if_t<std::is_same_v<U, const T>>>
    constexpr operator BasicComplexView<U>() const {
        return {re, im, stride};
    }

    // The view from element j on.
    constexpr BasicComplexView from(std::size_t j) const {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) * stride;
        return {re + at, im == nullptr ? nullptr : im + at, stride};
    }
};
using ComplexView = BasicComplexView<double>;
using ConstComplexView = BasicComplexView<const double>;

// Doubles at p[j * stride]: the bin numbers, as the real parts of a split or
// of an interleaved array.
struct RealView {
    const double* p;
    std::ptrdiff_t stride;

    constexpr double operator[](std::size_t j) const {
        return p[static_cast<std::ptrdiff_t>(j) * stride];
    }
    // The view from element j on.
    constexpr RealView from(std::size_t j) const {
        return {p + static_cast<std::ptrdiff_t>(j) * stride, stride};
    }
};

template <class T>
constexpr BasicComplexView<T> splitView(T* re, T* im) {
    return {re, im, 1};
}
template <class T>
constexpr BasicComplexView<T> pairView(T* pairs) {
    return {pairs, pairs == nullptr ? nullptr : pairs + 1, 2};
}

// A good size for the parts of a long bin list that a caller splits up: a
// whole number of every lane kernel's vectors, real or complex, so no part
// leaves lanes empty, and of the widest blocks of AVX2 and NEON, so no part
// takes a pass over the signal more than the whole list would (14 vectors:
// AVX2 56 real or 28 complex bins, NEON 28 or 14). Any split gives the
// same bits.
inline constexpr std::size_t blockBins = 56;

// Angle step between adjacent bins of an n-sample signal, in radians per
// sample: (atan(1) * 8) / n. n == 0 gives +inf (never used: no bins then).
double binStep(std::size_t n);

// Evaluates bins[0..k) of the n-sample signal into out[0..k), in order.
// Bin b (counted from 1, any real value) stands for the angle
// w = (b - 1) * step, and its result is sum x[j] e^(jw(n-j)) over j < n:
// the DFT term X(b-1) for a whole-number bin, with the phase factor
// e^(jwn) kept for a fractional one.
// Uses the complex recursion when signal.im is set, the real one otherwise.
// Precondition: n >= 1 when k >= 1. With k == 0 no view is touched, so any
// of them may be null.
void evalBins(ConstSplitComplex signal, std::size_t n, double step, const double* bins,
              std::size_t k, SplitComplex out);

// The same over views of any layout; out must have both parts. Every layout
// gives the same bits.
void evalBins(const ConstComplexView& signal, std::size_t n, double step, RealView bins,
              std::size_t k, const ComplexView& out);

// A caller's way to end a long evaluation early: stop(context) says whether
// to stop now. It must not throw, and should be cheap (it is called about
// every millisecond of work); the core keeps nothing of it.
struct StopCheck {
    bool (*stop)(void* context) noexcept;
    void* context;
};

// Evaluates like evalBins, with the same bits, calling check.stop before
// the first bin and then between bounded chunks of work (a few
// milliseconds at most, whatever n and k), also within the recursion of a
// long signal. Returns true when every bin was evaluated; false as soon as
// check.stop said stop, out then holding some results and not others.
// With k == 0 it touches no view and never calls the check.
bool evalBinsStoppable(const ConstComplexView& signal, std::size_t n, double step, RealView bins,
                       std::size_t k, const ComplexView& out, StopCheck check);

// m signals of n samples each, one after the other in storage (signal s is
// signals.from(s * n)), each at bins[0..k): the result of bin b of signal s
// goes to out.from(s * k + b). Each signal's results are the bits evalBins
// gives for that signal alone; the coefficients of each bin are computed
// once for all signals. Asks check.stop between pieces of work of a few
// milliseconds each (within a signal's recursion when one signal is more
// than that, as evalBinsStoppable) and returns false as soon as it says stop
// (the results are then partly written), true when every result is
// written. A null check.stop never stops.
// Precondition: n >= 1 when k >= 1 and m >= 1. With k == 0 or m == 0 no
// view is touched.
bool evalSignalsStoppable(const ConstComplexView& signals, std::size_t n, std::size_t m,
                          double step, RealView bins, std::size_t k, const ComplexView& out,
                          StopCheck check);

// The same, never stopped.
void evalSignals(const ConstComplexView& signals, std::size_t n, std::size_t m, double step,
                 RealView bins, std::size_t k, const ComplexView& out);

// A stack of signals along one dimension of an array in storage order
// (column-major): the dimensions before it, `inner` elements' worth, give
// signals side by side, and `outer` such groups follow one another. Signal
// (i, o), i < inner, o < outer, has sample j at element o*inner*n + j*inner
// + i; its result at bin b goes to element o*inner*k + b*inner + i of the
// output, which is the input's shape with n replaced by k. With inner 1 the
// signals lie one after the other, as evalSignals takes them.
struct SignalStack {
    std::size_t n;
    std::size_t inner;
    std::size_t outer;
};

// Every signal of the stack at bins[0..k), each signal's results the bits
// evalBins gives for it alone, on at most `threads` threads, the calling one
// included (0 counts as 1): as many as the work is worth, by the kernel's
// estimate of it on one thread (thread_plan.h), so that a call is never
// slower for them. Work is shared in contiguous ranges of signals, or with
// fewer signals than threads in parts of a signal's bins. Only the calling
// thread asks check.stop (between bounded pieces of work, as
// evalSignalsStoppable, and while it waits for the workers); once it says
// stop the workers stop at their next piece. Every worker has ended before
// this returns, false when stopped (results partly written), true when
// every result is written. Each worker runs with the calling thread's
// floating-point control state. A worker that cannot be started leaves its
// share to the others and the caller: the same results. Nothing outlives
// the call. A null check.stop never stops. Precondition as evalSignals.
bool evalStack(const ConstComplexView& signals, const SignalStack& stack, double step,
               RealView bins, std::size_t k, const ComplexView& out, std::size_t threads,
               StopCheck check);

// A function whose type is made of built-in types only (std::size_t()):
// clang's function sanitizer would give the module an export, that type's
// typeinfo, for its definition. Such functions are never called through a
// pointer of another type, which is all that sanitizer checks.
#if defined(__clang__)
#define DFTPICK_BUILTIN_TYPED __attribute__((no_sanitize("function")))
#else
#define DFTPICK_BUILTIN_TYPED
#endif

// The CPUs this process may run on (its affinity mask where the system has
// one, else the hardware's thread count), at least 1.
DFTPICK_BUILTIN_TYPED std::size_t availableCpus();

// The two variants behind evalBins, on plain arrays. Both write yr and yi.
void evalBinsReal(const double* xr, std::size_t n, double step, const double* bins,
                  std::size_t k, double* yr, double* yi);
void evalBinsComplex(const double* xr, const double* xi, std::size_t n, double step,
                     const double* bins, std::size_t k, double* yr, double* yi);

}  // namespace dftpick

// y = dftpick(x, bins): the complex DFT of x at the listed bins only.
//
// The only code that sees the host. Inputs are checked first, with query
// calls only, so a bad call raises a host error before anything is created;
// a valid call then reads the counts, creates the one result array in
// output slot 1 and lets the core write straight into its storage.
//
// One source, two storage flavours, as the host's mex.h defines them: with
// MX_HAS_INTERLEAVED_COMPLEX unset or 0, complex arrays are two parallel
// arrays (mxGetPr, mxGetPi); with it 1, (re, im) pairs (mxGetDoubles,
// mxGetComplexDoubles). A host that stores pairs itself hands them to an
// interleaved module as they are, where a split one costs a copy of every
// complex input. Only the fetching of views and the creation of the result
// differ; the evaluation is shared.
#include <cstddef>
#include <limits>

#include "core/dftpick.h"
#include "mex.h"

#if defined(MX_HAS_INTERLEAVED_COMPLEX) && MX_HAS_INTERLEAVED_COMPLEX
#define DFTPICK_INTERLEAVED 1
#else
#define DFTPICK_INTERLEAVED 0
#endif

// Octave's mex.h defines HAVE_OCTAVE, and Octave puts the function name in
// front of every module error message itself; other hosts show the text as is.
#if defined(HAVE_OCTAVE)
#define DFTPICK_ERR_PREFIX ""
#else
#define DFTPICK_ERR_PREFIX "dftpick: "
#endif

// Whether the host lets a module answer a user interrupt (Ctrl-C) during a
// long call, and how. The core asks interruptPending() every millisecond or
// so of work (it must not throw, so it only looks); once it has stopped,
// answerInterrupt() lets the host act, outside the core's frames.
// Octave's mex.h defines HAVE_OCTAVE; its quit.h has the flag its signal
// handler sets, and the host's own interrupt, octave_quit(), which throws
// the host's interrupt exception when the signal was one. That unwinds the
// module's frames (C++ built with exceptions, holding nothing that the host
// does not free) and stops the surrounding script or loop as an interrupt
// anywhere else in the host does: no try/catch takes it, and the output
// stays unassigned. A host that can only be told by an error (the stand-in)
// gets dftpick:interrupted. Other hosts with no such query run every call
// whole.
//
// UBSan's function check (clang) would give these functions, and the count's
// formatter below, a type_info of their type that the module would export.
#if defined(__clang__)
#define DFTPICK_UNCHECKED_TYPE __attribute__((no_sanitize("function")))
#else
#define DFTPICK_UNCHECKED_TYPE
#endif
#if defined(HAVE_OCTAVE)
#include <quit.h>
#define DFTPICK_POLLS_INTERRUPT 1
namespace {
DFTPICK_UNCHECKED_TYPE bool interruptPending(void*) noexcept { return octave_signal_caught != 0; }
void answerInterrupt() { octave_quit(); }
}  // namespace
#elif defined(DFTPICK_STANDIN_INTERRUPT_QUERY)
#define DFTPICK_POLLS_INTERRUPT 1
namespace {
// The stand-in's query answers yes once per interrupt: the answer is the error.
DFTPICK_UNCHECKED_TYPE bool interruptPending(void*) noexcept {
    return mexIsInterruptPending() != 0;
}
void answerInterrupt() {
    mexErrMsgIdAndTxt("dftpick:interrupted", DFTPICK_ERR_PREFIX "interrupted; no result");
}
}  // namespace
#endif

// The module's exports, undecorated: dllexport on Windows (only what is so
// marked leaves the DLL), default visibility elsewhere (the build hides
// everything else).
#if defined(_WIN32)
#define DFTPICK_EXPORT __declspec(dllexport)
#else
#define DFTPICK_EXPORT __attribute__((visibility("default")))
#endif

// Two kinds of Octave value read wrong through the plain array interface
// (octave_values.h): a magic integer in either storage build, and a complex
// diagonal matrix in the interleaved one. The gateway tells them apart
// through Octave's own C++ interface and reads a copy of their numbers.
#if defined(HAVE_OCTAVE)
#include "gateway/octave/octave_values.h"
#define DFTPICK_OCTAVE_VALUES 1
#endif

#if DFTPICK_INTERLEAVED
// Tells the host that this module reads and writes pairs, so it passes its
// arrays without converting them. Weak where the format has it: a build
// tool that adds its own (strong) marker wins, and the module links either way.
#if defined(_WIN32)
extern "C" DFTPICK_EXPORT const int __mx_has_interleaved_complex__ = 1;
#else
extern "C" __attribute__((weak)) DFTPICK_EXPORT const int __mx_has_interleaved_complex__ = 1;
#endif
#endif

namespace {

// A full (not sparse) double array, real or complex, else a host error
// whose advice fits the class given: a conversion for numbers, full() for
// sparse, a word on text for char, and for what no conversion turns into
// numbers (cell, struct, function handle, objects) just what is needed.
// The class is looked at only once the check has failed, so a valid call
// makes the same two queries.
void requireFullDouble(const mxArray* a, const char* name) {
    if (!mxIsDouble(a)) {
        if (mxIsNumeric(a) || mxIsLogical(a)) {
            if (mxIsSparse(a)) {
                mexErrMsgIdAndTxt("dftpick:notDouble",
                                  DFTPICK_ERR_PREFIX "%s must be a full double array, not sparse "
                                                     "%s; convert it with full(double(%s))",
                                  name, mxGetClassName(a), name);
            }
            mexErrMsgIdAndTxt("dftpick:notDouble",
                              DFTPICK_ERR_PREFIX "%s must be a full double array, not %s; convert "
                                                 "it with double(%s)",
                              name, mxGetClassName(a), name);
        }
        if (mxIsChar(a)) {
            mexErrMsgIdAndTxt("dftpick:notDouble",
                              DFTPICK_ERR_PREFIX "%s is text (char), not a numeric array; if its "
                                                 "character codes are meant, convert it with "
                                                 "double(%s)",
                              name, name);
        }
        mexErrMsgIdAndTxt("dftpick:notDouble",
                          DFTPICK_ERR_PREFIX "%s must be a numeric array (a full double array), "
                                             "not of class %s",
                          name, mxGetClassName(a));
    }
    if (mxIsSparse(a)) {
        mexErrMsgIdAndTxt("dftpick:sparse",
                          DFTPICK_ERR_PREFIX "%s must be a full double array, not sparse; convert "
                                             "it with full(%s)",
                          name, name);
    }
}

void checkCall(int nlhs, int nrhs, const mxArray* prhs[]) {
    if (nrhs < 2) {
        mexErrMsgIdAndTxt("dftpick:nargin",
                          DFTPICK_ERR_PREFIX "expected two inputs, as in y = dftpick(x, bins)");
    }
    // Asked for none, the host still takes the one result (as ans).
    if (nlhs > 1) {
        mexErrMsgIdAndTxt(
            "dftpick:nargout",
            DFTPICK_ERR_PREFIX "expected at most one output, as in y = dftpick(x, bins)");
    }
    requireFullDouble(prhs[0], "x");
    requireFullDouble(prhs[1], "bins");
    if (mxGetNumberOfElements(prhs[0]) == 0 && mxGetNumberOfElements(prhs[1]) != 0) {
        mexErrMsgIdAndTxt("dftpick:emptySignal",
                          DFTPICK_ERR_PREFIX "x is empty, but bins is not; every bin needs at "
                                             "least one sample");
    }
}

// All k bins into out, stopping for a user interrupt where the host can
// tell of one: the core looks before the first bin and then every
// millisecond or so of work, also within a long signal, and once it has
// stopped the host answers, which ends the call (the host frees the
// unfinished result). A signal that was no interrupt (Octave's flag is set
// for others too) ends nothing: the bins are evaluated again, whole.
// Without an interrupt query, one call.
void evalAll(dftpick::ConstComplexView signal, std::size_t n, double step,
             dftpick::RealView bins, std::size_t k, dftpick::ComplexView out) {
#if defined(DFTPICK_POLLS_INTERRUPT)
    const dftpick::StopCheck check{interruptPending, nullptr};
    while (!dftpick::evalBinsStoppable(signal, n, step, bins, k, out, check)) answerInterrupt();
#else
    dftpick::evalBins(signal, n, step, bins, k, out);
#endif
}

// The count in decimal, into the buffer's end: no format of the host's
// printf need know size_t (unsigned long is 32 bits on 64-bit Windows).
DFTPICK_UNCHECKED_TYPE const char* decimal(std::size_t v, char (&buffer)[24]) {
    char* p = buffer + sizeof buffer;
    *--p = '\0';
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return p;
}

void outOfMemory(std::size_t k) {
    char digits[24];
    mexErrMsgIdAndTxt("dftpick:outOfMemory",
                      DFTPICK_ERR_PREFIX "not enough memory for the result of %s bins",
                      decimal(k, digits));
}

// An input as the gateway reads it: the host's array, and where the host
// cannot hand its numbers over in place, a copy of them (copied set): the
// (re, im) pairs of a complex array (an empty copy may have null pairs), or
// the one number of a real scalar.
struct Input {
    const mxArray* array;
    bool copied;
    const double* copy;
};

// The samples of a copy, in either storage build.
dftpick::ConstComplexView copyView(Input in) {
    if (mxIsComplex(in.array)) return dftpick::pairView(in.copy);
    return {in.copy, nullptr, 1};
}

#if DFTPICK_INTERLEAVED

// Bin numbers are the real parts: of pairs (every other double) for
// complex bins, whose imaginary parts are ignored.
dftpick::RealView binView(Input in) {
    const mxArray* bins = in.array;
    if (in.copied) return {in.copy, std::ptrdiff_t{mxIsComplex(bins) ? 2 : 1}};
    if (mxIsComplex(bins)) {
        return {reinterpret_cast<const double*>(mxGetComplexDoubles(bins)), 2};
    }
    return {mxGetDoubles(bins), 1};
}

dftpick::ConstComplexView signalView(Input in) {
    const mxArray* x = in.array;
    if (in.copied) return copyView(in);
    if (mxIsComplex(x)) {
        return dftpick::pairView(reinterpret_cast<const double*>(mxGetComplexDoubles(x)));
    }
    return {mxGetDoubles(x), nullptr, 1};
}

// A rows x cols complex array of k = rows * cols pairs, or null.
//
// Not mxCreateDoubleMatrix(rows, cols, mxCOMPLEX): a host of this flavour
// (Octave 7.3) allocates only rows * cols doubles there, half of what the
// pairs need, so writing them overruns the heap. An empty complex array
// given storage of k pairs from mxMalloc, then its shape, is sound on every
// host; also for k = 0, so that one path is used and tested.
// Replacing the storage does not free what the empty array had (Octave
// gives it a block of its own; without the mxFree every call loses it).
mxArray* createResult(mwSize rows, mwSize cols, std::size_t k) {
    if (k > std::numeric_limits<std::size_t>::max() / sizeof(mxComplexDouble)) return nullptr;
    mxArray* y = mxCreateDoubleMatrix(0, 0, mxCOMPLEX);
    if (y == nullptr) return nullptr;
    // At least one pair: a zero-byte request may give null, which would read
    // as out of memory.
    void* pairs = mxMalloc((k == 0 ? 1 : k) * sizeof(mxComplexDouble));
    if (pairs == nullptr) {
        mxDestroyArray(y);
        return nullptr;
    }
    mxComplexDouble* const before = mxGetComplexDoubles(y);
    mxSetComplexDoubles(y, static_cast<mxComplexDouble*>(pairs));
    // Hosts disagree on what this returns for success (1 or 0), so success
    // is the array holding the pairs.
    if (mxGetComplexDoubles(y) != pairs) {
        mxFree(pairs);
        mxDestroyArray(y);
        return nullptr;
    }
    mxFree(before);
    mxSetM(y, rows);
    mxSetN(y, cols);
    return y;
}

dftpick::ComplexView resultView(mxArray* y) {
    return dftpick::pairView(reinterpret_cast<double*>(mxGetComplexDoubles(y)));
}

#else

dftpick::RealView binView(Input in) {
    if (in.copied) return {in.copy, std::ptrdiff_t{mxIsComplex(in.array) ? 2 : 1}};
    return {mxGetPr(in.array), 1};  // real parts only: complex bins drop theirs
}

// The host calls in a fixed order (the tests follow them), so one per statement.
dftpick::ConstComplexView signalView(Input in) {
    if (in.copied) return copyView(in);
    const mxArray* x = in.array;
    const bool complex = mxIsComplex(x);
    const double* re = mxGetPr(x);
    const double* im = complex ? mxGetPi(x) : nullptr;
    return dftpick::splitView(re, im);
}

mxArray* createResult(mwSize rows, mwSize cols, std::size_t) {
    return mxCreateDoubleMatrix(rows, cols, mxCOMPLEX);
}

dftpick::ComplexView resultView(mxArray* y) {
    double* re = mxGetPr(y);
    double* im = mxGetPi(y);
    return dftpick::splitView(re, im);
}

#endif

// The call on checked inputs.
void evaluate(mxArray* plhs[], Input xIn, Input binIn) {
    const mxArray* x = xIn.array;
    const mxArray* binArray = binIn.array;

    const std::size_t n = mxGetNumberOfElements(x);
    const double step = dftpick::binStep(n);
    const dftpick::RealView bins = binView(binIn);
    const std::size_t k = mxGetNumberOfElements(binArray);
    const std::size_t m = mxGetM(x);

    // A row for a signal of at most one row, a column otherwise. The host's
    // count type may be signed; k counts elements of an existing array, so it fits.
    const mwSize kCount = static_cast<mwSize>(k);
    mxArray* y = (m <= 1) ? createResult(1, kCount, k) : createResult(kCount, 1, k);
    plhs[0] = y;
    if (y == nullptr) {
        outOfMemory(k);
        return;
    }

    const dftpick::ConstComplexView signal = signalView(xIn);
    const dftpick::ComplexView out = resultView(y);
    evalAll(signal, n, step, bins, k, out);
}

#if defined(DFTPICK_OCTAVE_VALUES)
// use(input) with the input read from a copy where the host's storage reads
// wrong, and in place otherwise. Only a scalar can be a magic integer, so
// only a scalar is asked about it: other arrays pay one query (two in the
// interleaved build).
template <class Use>
void withReadable(const mxArray* a, Use use) {
#if DFTPICK_INTERLEAVED
    if (mxIsComplex(a) && dftpick::octave::isComplexDiagonal(a)) {
        auto useCopy = [a, &use](const double* pairs) { use(Input{a, true, pairs}); };
        dftpick::octave::withDensePairs(a, useCopy);
        return;
    }
#endif
    double number;
    if (mxGetNumberOfElements(a) == 1 && dftpick::octave::readMagicInteger(a, number)) {
        use(Input{a, true, &number});
        return;
    }
    use(Input{a, false, nullptr});
}
#endif

}  // namespace

extern "C" DFTPICK_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
    checkCall(nlhs, nrhs, prhs);
#if defined(DFTPICK_OCTAVE_VALUES)
    withReadable(prhs[0], [plhs, prhs](Input x) {
        withReadable(prhs[1], [plhs, x](Input bins) { evaluate(plhs, x, bins); });
    });
#else
    evaluate(plhs, Input{prhs[0], false, nullptr}, Input{prhs[1], false, nullptr});
#endif
}

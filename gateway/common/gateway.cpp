// The code the entry points share (gateway.h).
#include "gateway/common/gateway.h"

#include <cstddef>
#include <limits>

#if defined(HAVE_OCTAVE)
#include <quit.h>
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

namespace dftpick::gateway {
inline namespace DFTPICK_STORAGE_NAMESPACE {

void checkCounts(const Entry& entry, int nlhs, int nrhs) {
    if (nrhs < 2) {
        mexErrMsgIdAndTxt("dftpick:nargin", "%sexpected two inputs, as in %s", entry.prefix,
                          entry.call);
    }
    // Asked for none, the host still takes the one result (as ans).
    if (nlhs > 1) {
        mexErrMsgIdAndTxt("dftpick:nargout", "%sexpected at most one output, as in %s",
                          entry.prefix, entry.call);
    }
}

// The advice fits the class given: a conversion for numbers, full() for
// sparse, a word on text for char, and for what no conversion turns into
// numbers (cell, struct, function handle, objects) just what is needed.
// The class is looked at only once the check has failed, so a valid call
// makes the same two queries.
void requireFullDouble(const Entry& entry, const mxArray* a, const char* name) {
    const char* prefix = entry.prefix;
    if (!mxIsDouble(a)) {
        if (mxIsNumeric(a) || mxIsLogical(a)) {
            if (mxIsSparse(a)) {
                mexErrMsgIdAndTxt("dftpick:notDouble",
                                  "%s%s must be a full double array, not sparse %s; convert it "
                                  "with full(double(%s))",
                                  prefix, name, mxGetClassName(a), name);
            }
            mexErrMsgIdAndTxt("dftpick:notDouble",
                              "%s%s must be a full double array, not %s; convert it with "
                              "double(%s)",
                              prefix, name, mxGetClassName(a), name);
        }
        if (mxIsChar(a)) {
            mexErrMsgIdAndTxt("dftpick:notDouble",
                              "%s%s is text (char), not a numeric array; if its character codes "
                              "are meant, convert it with double(%s)",
                              prefix, name, name);
        }
        mexErrMsgIdAndTxt("dftpick:notDouble",
                          "%s%s must be a numeric array (a full double array), not of class %s",
                          prefix, name, mxGetClassName(a));
    }
    if (mxIsSparse(a)) {
        mexErrMsgIdAndTxt("dftpick:sparse",
                          "%s%s must be a full double array, not sparse; convert it with full(%s)",
                          prefix, name, name);
    }
}

// UBSan's function check (clang) would give the functions the core or the
// host's printf calls through a pointer a type_info of their type that the
// module would export.
#if defined(__clang__)
#define DFTPICK_UNCHECKED_TYPE __attribute__((no_sanitize("function")))
#else
#define DFTPICK_UNCHECKED_TYPE
#endif

#if defined(HAVE_OCTAVE)

namespace {
// Octave's signal handler sets this flag; octave_quit() then tells an
// interrupt from the rest.
DFTPICK_UNCHECKED_TYPE bool signalCaught(void*) noexcept { return octave_signal_caught != 0; }
}  // namespace

StopCheck interruptCheck() { return {signalCaught, nullptr}; }

// The host's own interrupt, octave_quit(), throws the host's interrupt
// exception when the signal was one. That unwinds the module's frames (C++
// built with exceptions, holding nothing that the host does not free) and
// stops the surrounding script or loop as an interrupt anywhere else in the
// host does: no try/catch takes it, and the output stays unassigned.
void answerInterrupt(const Entry&) { octave_quit(); }

#elif defined(DFTPICK_STANDIN_INTERRUPT_QUERY)

namespace {
// The stand-in's query answers yes once per interrupt: the answer is the error.
DFTPICK_UNCHECKED_TYPE bool interruptPending(void*) noexcept {
    return mexIsInterruptPending() != 0;
}
}  // namespace

StopCheck interruptCheck() { return {interruptPending, nullptr}; }

void answerInterrupt(const Entry& entry) {
    mexErrMsgIdAndTxt("dftpick:interrupted", "%sinterrupted; no result", entry.prefix);
}

#endif

DFTPICK_UNCHECKED_TYPE const char* decimal(std::size_t v, char (&buffer)[24]) {
    char* p = buffer + sizeof buffer;
    *--p = '\0';
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return p;
}

namespace {
// The samples of a copy, in either storage build.
ConstComplexView copyView(Input in) {
    if (mxIsComplex(in.array)) return pairView(in.copy);
    return {in.copy, nullptr, 1};
}
}  // namespace

#if DFTPICK_INTERLEAVED

// Bin numbers are the real parts: of pairs (every other double) for
// complex bins, whose imaginary parts are ignored.
RealView binView(Input in) {
    const mxArray* bins = in.array;
    if (in.copied) return {in.copy, std::ptrdiff_t{mxIsComplex(bins) ? 2 : 1}};
    if (mxIsComplex(bins)) {
        return {reinterpret_cast<const double*>(mxGetComplexDoubles(bins)), 2};
    }
    return {mxGetDoubles(bins), 1};
}

ConstComplexView signalView(Input in) {
    const mxArray* x = in.array;
    if (in.copied) return copyView(in);
    if (mxIsComplex(x)) {
        return pairView(reinterpret_cast<const double*>(mxGetComplexDoubles(x)));
    }
    return {mxGetDoubles(x), nullptr, 1};
}

namespace {

// An empty complex array given storage of k pairs, or null.
//
// Not mxCreateDoubleMatrix(rows, cols, mxCOMPLEX): a host of this flavour
// (Octave 7.3) allocates only rows * cols doubles there, half of what the
// pairs need, so writing them overruns the heap. An empty complex array
// given storage of k pairs from mxMalloc, then its shape, is sound on every
// host; also for k = 0, so that one path is used and tested.
// Replacing the storage does not free what the empty array had (Octave
// gives it a block of its own; without the mxFree every call loses it).
mxArray* emptyWithPairs(std::size_t k) {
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
    return y;
}

}  // namespace

mxArray* createResult(mwSize rows, mwSize cols, std::size_t k) {
    mxArray* y = emptyWithPairs(k);
    if (y == nullptr) return nullptr;
    mxSetM(y, rows);
    mxSetN(y, cols);
    return y;
}

mxArray* createResult(const mwSize* dims, mwSize ndim, std::size_t k) {
    mxArray* y = emptyWithPairs(k);
    if (y == nullptr) return nullptr;
    // The shape holds k elements, so it fits; a host that refuses it
    // anyway leaves an array of the wrong shape, which is no result.
    if (mxSetDimensions(y, dims, ndim) != 0 || mxGetNumberOfElements(y) != k) {
        mxDestroyArray(y);
        return nullptr;
    }
    return y;
}

ComplexView resultView(mxArray* y) {
    return pairView(reinterpret_cast<double*>(mxGetComplexDoubles(y)));
}

#else

RealView binView(Input in) {
    if (in.copied) return {in.copy, std::ptrdiff_t{mxIsComplex(in.array) ? 2 : 1}};
    return {mxGetPr(in.array), 1};  // real parts only: complex bins drop theirs
}

// The host calls in a fixed order (the tests follow them), so one per statement.
ConstComplexView signalView(Input in) {
    if (in.copied) return copyView(in);
    const mxArray* x = in.array;
    const bool complex = mxIsComplex(x);
    const double* re = mxGetPr(x);
    const double* im = complex ? mxGetPi(x) : nullptr;
    return splitView(re, im);
}

mxArray* createResult(mwSize rows, mwSize cols, std::size_t) {
    return mxCreateDoubleMatrix(rows, cols, mxCOMPLEX);
}

// Not zero-filled: the core writes every element, and a host's fill of a
// large result (over half a second for 1e8 bins in Octave 7.3) would
// delay the first look for an interrupt by as much.
mxArray* createResult(const mwSize* dims, mwSize ndim, std::size_t) {
    return mxCreateUninitNumericArray(ndim, dims, mxDOUBLE_CLASS, mxCOMPLEX);
}

ComplexView resultView(mxArray* y) {
    double* re = mxGetPr(y);
    double* im = mxGetPi(y);
    return splitView(re, im);
}

#endif

}  // namespace DFTPICK_STORAGE_NAMESPACE
}  // namespace dftpick::gateway

// y = dftpick(x, bins): the complex DFT of x at the listed bins only.
//
// The only code that sees the host. Inputs are checked first, with query
// calls only, so a bad call raises a host error before anything is created;
// a valid call then reads the counts, creates the one result array in
// output slot 1 and lets the core write straight into its storage.
#include <cstddef>

#include "core/dftpick.h"
#include "mex.h"

// Whether the host lets a module see a pending user interrupt (Ctrl-C), and
// how to take one. Octave's mex.h defines HAVE_OCTAVE; its quit.h holds the
// interrupt state (> 0: an interrupt is pending). The module answers the
// interrupt with its own error, so it clears the state: left set, the host
// would raise an interrupt of its own on top, inside any try/catch that is
// handling ours. Other hosts with no such query run every call whole.
#if defined(HAVE_OCTAVE)
#include <quit.h>
#define DFTPICK_POLLS_INTERRUPT 1
namespace {
bool takeInterrupt() {
    volatile sig_atomic_t& pending = octave_interrupt_state;  // set by a signal handler
    if (pending <= 0) return false;
    pending = 0;
    return true;
}
}  // namespace
#elif defined(DFTPICK_STANDIN_INTERRUPT_QUERY)
#define DFTPICK_POLLS_INTERRUPT 1
namespace {
bool takeInterrupt() { return mexIsInterruptPending() != 0; }
}  // namespace
#endif

// Octave's mex.h defines HAVE_OCTAVE, and Octave puts the function name in
// front of every module error message itself; other hosts show the text as is.
#if defined(HAVE_OCTAVE)
#define DFTPICK_ERR_PREFIX ""
#else
#define DFTPICK_ERR_PREFIX "dftpick: "
#endif

namespace {

// A full (not sparse) double array, real or complex, else a host error.
void requireFullDouble(const mxArray* a, const char* name) {
    if (!mxIsDouble(a)) {
        mexErrMsgIdAndTxt("dftpick:notDouble", DFTPICK_ERR_PREFIX "%s must be a full double array; convert it with double(%s)",
                          name, name);
    }
    if (mxIsSparse(a)) {
        mexErrMsgIdAndTxt("dftpick:sparse",
                          DFTPICK_ERR_PREFIX "%s must be a full double array, not sparse", name);
    }
}

void checkCall(int nlhs, int nrhs, const mxArray* prhs[]) {
    if (nrhs < 2) {
        mexErrMsgIdAndTxt("dftpick:nargin",
                          DFTPICK_ERR_PREFIX "expected two inputs, as in y = dftpick(x, bins)");
    }
    // Asked for none, the host still takes the one result (as ans).
    if (nlhs > 1) {
        mexErrMsgIdAndTxt("dftpick:nargout",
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

// The bins in batches of a few milliseconds of work each, with a look for a
// user interrupt between batches, which then ends the call with an error
// (the host frees the result). Every bin is evaluated on its own, so the
// batches give the same bits as one call; a batch is a whole number of the
// widest kernel's blocks, so no block runs part-empty. Without an interrupt
// query, one call.
void evalInBatches(dftpick::ConstComplexView signal, std::size_t n, double step,
                   dftpick::RealView bins, std::size_t k, dftpick::ComplexView out) {
#if defined(DFTPICK_POLLS_INTERRUPT)
    // About 2 ms for real and 4 ms for complex signals with AVX2, and 50 ms
    // with the plain recursion; one block for a signal of over 600000
    // samples, the smallest step there is.
    constexpr std::size_t batchWork = std::size_t{1} << 24;  // bins times samples
    const std::size_t blocks = n == 0 ? 0 : batchWork / dftpick::blockBins / n;  // n == 0: k == 0
    const std::size_t batch = (blocks == 0 ? 1 : blocks) * dftpick::blockBins;
    for (std::size_t done = 0; done < k; done += batch) {
        if (done != 0 && takeInterrupt()) {
            mexErrMsgIdAndTxt("dftpick:interrupted", DFTPICK_ERR_PREFIX "interrupted; no result");
        }
        const std::size_t count = k - done < batch ? k - done : batch;
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(done);
        dftpick::evalBins(signal, n, step, {bins.p + at * bins.stride, bins.stride}, count,
                          {out.re + at * out.stride, out.im + at * out.stride, out.stride});
    }
#else
    dftpick::evalBins(signal, n, step, bins, k, out);
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs,
                                                                   const mxArray* prhs[]) {
    checkCall(nlhs, nrhs, prhs);
    const mxArray* x = prhs[0];
    const mxArray* binArray = prhs[1];

    const std::size_t n = mxGetNumberOfElements(x);
    const double step = dftpick::binStep(n);
    const double* bins = mxGetPr(binArray);  // real parts only: complex bins drop theirs
    const std::size_t k = mxGetNumberOfElements(binArray);
    const std::size_t m = mxGetM(x);

    // A row for a signal of at most one row, a column otherwise. The host's
    // count type may be signed; k counts elements of an existing array, so it fits.
    const mwSize kCount = static_cast<mwSize>(k);
    plhs[0] = (m <= 1) ? mxCreateDoubleMatrix(1, kCount, mxCOMPLEX)
                       : mxCreateDoubleMatrix(kCount, 1, mxCOMPLEX);
    mxArray* y = plhs[0];
    if (y == nullptr) {
        mexErrMsgIdAndTxt("dftpick:outOfMemory",
                          DFTPICK_ERR_PREFIX "not enough memory for the result of %lu bins",
                          static_cast<unsigned long>(k));
        return;
    }

    dftpick::ConstSplitComplex signal{nullptr, nullptr};
    dftpick::SplitComplex out{nullptr, nullptr};
    if (mxIsComplex(x)) {
        signal.re = mxGetPr(x);
        signal.im = mxGetPi(x);
    } else {
        signal.re = mxGetPr(x);
    }
    out.re = mxGetPr(y);
    out.im = mxGetPi(y);
    evalInBatches(dftpick::splitView(signal.re, signal.im), n, step, dftpick::RealView{bins, 1}, k,
                  dftpick::splitView(out.re, out.im));
}

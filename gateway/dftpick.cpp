// y = dftpick(x, bins): the complex DFT of x at the listed bins only.
//
// The only code that sees the host. Inputs are checked first, with query
// calls only, so a bad call raises a host error before anything is created;
// a valid call then reads the counts, creates the one result array in
// output slot 1 and lets the core write straight into its storage.
#include <cstddef>

#include "core/dftpick.h"
#include "mex.h"

// Octave's mex.h defines HAVE_OCTAVE, and Octave puts the function name in
// front of every module error message itself; other hosts show the text as is.
#if defined(HAVE_OCTAVE)
#define DFTPICK_ERR_PREFIX ""
#else
#define DFTPICK_ERR_PREFIX "dftpick: "
#endif

// The module's one export, undecorated: dllexport on Windows (only what is
// so marked leaves the DLL), default visibility elsewhere (the build hides
// everything else).
#if defined(_WIN32)
#define DFTPICK_EXPORT __declspec(dllexport)
#else
#define DFTPICK_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// A full (not sparse) double array, real or complex, else a host error.
void requireFullDouble(const mxArray* a, const char* name) {
    if (!mxIsDouble(a)) {
        mexErrMsgIdAndTxt("dftpick:notDouble", DFTPICK_ERR_PREFIX "%s must be a full double array",
                          name);
    }
    if (mxIsSparse(a)) {
        mexErrMsgIdAndTxt("dftpick:sparse",
                          DFTPICK_ERR_PREFIX "%s must be a full double array, not sparse", name);
    }
}

void checkInputs(int nrhs, const mxArray* prhs[]) {
    if (nrhs < 2) {
        mexErrMsgIdAndTxt("dftpick:nargin",
                          DFTPICK_ERR_PREFIX "expected two inputs, as in y = dftpick(x, bins)");
    }
    requireFullDouble(prhs[0], "x");
    requireFullDouble(prhs[1], "bins");
    if (mxGetNumberOfElements(prhs[0]) == 0 && mxGetNumberOfElements(prhs[1]) != 0) {
        mexErrMsgIdAndTxt("dftpick:emptySignal",
                          DFTPICK_ERR_PREFIX "x is empty, but bins is not; every bin needs at "
                                             "least one sample");
    }
}

}  // namespace

extern "C" DFTPICK_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
    (void)nlhs;  // slot 1 is always filled; the host provides it even for no outputs
    checkInputs(nrhs, prhs);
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
    dftpick::evalBins(signal, n, step, bins, k, out);
}

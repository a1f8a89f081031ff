// y = dftpick(x, bins): the complex DFT of x at the listed bins only.
//
// Inputs are checked first, with query calls only, so a bad call raises a
// host error before anything is created; a valid call then reads the
// counts, creates the one result array in output slot 1 and lets the core
// write straight into its storage. What it shares with the other entry
// points (the checks, the views, the result, interrupts) is in
// gateway/common/.
#include <cstddef>

#include "core/dftpick.h"
#include "gateway/common/gateway.h"
#include "mex.h"

namespace {

using dftpick::gateway::Input;

constexpr dftpick::gateway::Entry entry{DFTPICK_MESSAGE_PREFIX("dftpick"),
                                        "y = dftpick(x, bins)"};

void checkCall(int nlhs, int nrhs, const mxArray* prhs[]) {
    dftpick::gateway::checkCounts(entry, nlhs, nrhs);
    dftpick::gateway::requireFullDouble(entry, prhs[0], "x");
    dftpick::gateway::requireFullDouble(entry, prhs[1], "bins");
    if (mxGetNumberOfElements(prhs[0]) == 0 && mxGetNumberOfElements(prhs[1]) != 0) {
        mexErrMsgIdAndTxt("dftpick:emptySignal",
                          "%sx is empty, but bins is not; every bin needs at least one sample",
                          entry.prefix);
    }
}

// All k bins into out; the core looks for an interrupt before the first
// bin and then every millisecond or so of work, also within a long signal.
void evalAll(dftpick::ConstComplexView signal, std::size_t n, double step,
             dftpick::RealView bins, std::size_t k, dftpick::ComplexView out) {
    dftpick::gateway::evaluateInterruptibly(
        entry,
        [&](const dftpick::StopCheck& check) {
            return dftpick::evalBinsStoppable(signal, n, step, bins, k, out, check);
        },
        [&] { dftpick::evalBins(signal, n, step, bins, k, out); });
}

void outOfMemory(std::size_t k) {
    char digits[24];
    mexErrMsgIdAndTxt("dftpick:outOfMemory", "%snot enough memory for the result of %s bins",
                      entry.prefix, dftpick::gateway::decimal(k, digits));
}

// The call on checked inputs.
void evaluate(mxArray* plhs[], Input xIn, Input binIn) {
    const mxArray* x = xIn.array;
    const mxArray* binArray = binIn.array;

    const std::size_t n = mxGetNumberOfElements(x);
    const double step = dftpick::binStep(n);
    const dftpick::RealView bins = dftpick::gateway::binView(binIn);
    const std::size_t k = mxGetNumberOfElements(binArray);
    const std::size_t m = mxGetM(x);

    // A row for a signal of at most one row, a column otherwise. The host's
    // count type may be signed; k counts elements of an existing array, so it fits.
    const mwSize kCount = static_cast<mwSize>(k);
    mxArray* y = (m <= 1) ? dftpick::gateway::createResult(1, kCount, k)
                          : dftpick::gateway::createResult(kCount, 1, k);
    plhs[0] = y;
    if (y == nullptr) {
        outOfMemory(k);
        return;
    }

    const dftpick::ConstComplexView signal = dftpick::gateway::signalView(xIn);
    const dftpick::ComplexView out = dftpick::gateway::resultView(y);
    evalAll(signal, n, step, bins, k, out);
}

}  // namespace

extern "C" DFTPICK_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
    dftpick::gateway::serveCall(nlhs, plhs, nrhs, prhs, checkCall, evaluate);
}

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

// The bins in batches of a few milliseconds of work each, with a look for a
// user interrupt before each batch, which ends the call (the host frees the
// result). Every bin is evaluated on its own, so the batches give the same
// bits as one call; a batch is a multiple of dftpick::blockBins, so no block
// runs part-empty. Without an interrupt query, one call.
void evalInBatches(dftpick::ConstComplexView signal, std::size_t n, double step,
                   dftpick::RealView bins, std::size_t k, dftpick::ComplexView out) {
#if defined(DFTPICK_POLLS_INTERRUPT)
    // A bin costs its n samples and its set-up: the angle, its sine and
    // cosine, the coefficients and the final correction, which take about
    // as long as 200 samples of a real signal in the AVX2 kernel (19 ns
    // against 0.09 ns a sample; 110 complex samples). Then a batch is about
    // 1.5 ms for real and 3 ms for complex signals with AVX2 at any n, and
    // up to 50 ms with the plain recursion; a single blockBins for a signal
    // of over 300000 samples, the smallest batch there is.
    constexpr std::size_t batchWork = std::size_t{1} << 24;  // in samples
    constexpr std::size_t binSetUp = 256;                     // in samples
    const std::size_t blocks = batchWork / dftpick::blockBins / (n + binSetUp);
    const std::size_t batch = (blocks == 0 ? 1 : blocks) * dftpick::blockBins;
    for (std::size_t done = 0; done < k; done += batch) {
        // Also before the first batch: an interrupt that came while the host
        // converted the inputs or created the result is answered at once.
        dftpick::gateway::answerInterrupt(entry);
        const std::size_t count = k - done < batch ? k - done : batch;
        dftpick::evalBins(signal, n, step, bins.from(done), count, out.from(done));
    }
#else
    dftpick::evalBins(signal, n, step, bins, k, out);
#endif
}

void outOfMemory(std::size_t k) {
    mexErrMsgIdAndTxt("dftpick:outOfMemory", "%snot enough memory for the result of %lu bins",
                      entry.prefix, static_cast<unsigned long>(k));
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
    evalInBatches(signal, n, step, bins, k, out);
}

}  // namespace

extern "C" DFTPICK_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
    checkCall(nlhs, nrhs, prhs);
    dftpick::gateway::withReadable(prhs[0], [plhs, prhs](Input x) {
        dftpick::gateway::withReadable(prhs[1], [plhs, x](Input bins) { evaluate(plhs, x, bins); });
    });
}

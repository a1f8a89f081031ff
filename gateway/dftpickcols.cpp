// Y = dftpickcols(X, bins): the bins of every signal of a stack, one call.
//
// The signals lie along the first dimension of X whose size is not 1, as
// the host's fft takes them: the columns of a matrix, a row vector as one
// signal, a scalar as a signal of one sample, an N-d array as a stack of
// signals along that dimension. Y is X's shape with that dimension
// replaced by numel(bins). Each signal's results are the bits dftpick
// gives for it as a column: the core evaluates every signal as evalBins
// would, with each bin's coefficients computed once for all of them.
//
// Checks, views and the result's creation are dftpick's (gateway/common/),
// with messages that name this function.
#include <cstddef>
#include <limits>

#include "core/dftpick.h"
#include "gateway/common/gateway.h"
#include "mex.h"

namespace {

using dftpick::gateway::Input;

constexpr dftpick::gateway::Entry entry{DFTPICK_MESSAGE_PREFIX("dftpickcols"),
                                        "Y = dftpickcols(X, bins)"};

// The most dimensions whose shape the gateway keeps on its stack.
constexpr std::size_t shapeDims = 32;

// X as a stack of m signals of n samples each, along dimension `along`
// (counted from 0) of its ndim dimensions.
struct Stack {
    const mwSize* dims;
    std::size_t ndim;
    std::size_t along;
    std::size_t n;
    std::size_t m;
};

Stack stackOf(const mxArray* x) {
    const std::size_t ndim = static_cast<std::size_t>(mxGetNumberOfDimensions(x));
    const mwSize* dims = mxGetDimensions(x);
    std::size_t along = 0;
    while (along < ndim && dims[along] == 1) ++along;
    if (along == ndim) along = 0;  // every dimension 1: one sample, along the first
    const std::size_t n = static_cast<std::size_t>(dims[along]);
    // The count of signals is the product of the other dimensions; with
    // n > 0 that is the elements over n, with n == 0 (no elements) only
    // whether it is zero matters (Y then holds no elements or the call
    // fails), so it saturates rather than overflow.
    std::size_t m = 1;
    if (n != 0) {
        m = mxGetNumberOfElements(x) / n;
    } else {
        for (std::size_t d = 0; d < ndim; ++d) {
            if (d == along) continue;
            const std::size_t size = static_cast<std::size_t>(dims[d]);
            if (size == 0) {
                m = 0;
                break;
            }
            if (m > std::numeric_limits<std::size_t>::max() / size) m = 2;  // many; not 0
            else m *= size;
        }
    }
    return {dims, ndim, along, n, m};
}

void checkCall(int nlhs, int nrhs, const mxArray* prhs[]) {
    dftpick::gateway::checkCounts(entry, nlhs, nrhs);
    dftpick::gateway::requireFullDouble(entry, prhs[0], "X");
    dftpick::gateway::requireFullDouble(entry, prhs[1], "bins");
}

void checkStack(const Stack& stack, std::size_t k) {
    if (stack.n == 0 && stack.m != 0 && k != 0) {
        mexErrMsgIdAndTxt("dftpick:emptySignal",
                          "%sthe signals of X are empty, but bins is not; every bin needs at "
                          "least one sample",
                          entry.prefix);
    }
}

void outOfMemory(std::size_t k, std::size_t m) {
    char bins[24];
    char signals[24];
    mexErrMsgIdAndTxt("dftpick:outOfMemory",
                      "%snot enough memory for the result of %s bins of %s signals", entry.prefix,
                      dftpick::gateway::decimal(k, bins), dftpick::gateway::decimal(m, signals));
}

// Y: X's dimensions with the signals' one replaced by k; null when it
// cannot be had.
mxArray* createResult(const Stack& stack, std::size_t k) {
    // k * m results, which need not fit a count even when X and bins do.
    if (stack.m != 0 && k > std::numeric_limits<std::size_t>::max() / 16 / stack.m) return nullptr;
    const std::size_t count = k * stack.m;
    // The shape on the stack, or for a host's array of very many
    // dimensions in a block of the host's memory, freed again here.
    mwSize onStack[shapeDims];
    mwSize* dims = onStack;
    if (stack.ndim > shapeDims) {
        if (stack.ndim > std::numeric_limits<std::size_t>::max() / sizeof(mwSize)) return nullptr;
        dims = static_cast<mwSize*>(mxMalloc(stack.ndim * sizeof(mwSize)));
        if (dims == nullptr) return nullptr;
    }
    for (std::size_t d = 0; d < stack.ndim; ++d) dims[d] = stack.dims[d];
    dims[stack.along] = static_cast<mwSize>(k);
    mxArray* y = dftpick::gateway::createResult(dims, static_cast<mwSize>(stack.ndim), count);
    if (dims != onStack) mxFree(dims);
    return y;
}

// The call on checked inputs.
void evaluate(mxArray* plhs[], Input xIn, Input binIn) {
    // X's data before its dimensions: Octave 7.3 converts a value it keeps
    // in a form of its own (a range, a diagonal or permutation matrix, and
    // in the split build any complex array) when first asked for its data,
    // and loses the block of a dimension query made before that.
    const dftpick::ConstComplexView signals = dftpick::gateway::signalView(xIn);
    const Stack stack = stackOf(xIn.array);
    const std::size_t k = mxGetNumberOfElements(binIn.array);
    checkStack(stack, k);
    const double step = dftpick::binStep(stack.n);
    const dftpick::RealView bins = dftpick::gateway::binView(binIn);

    mxArray* y = createResult(stack, k);
    plhs[0] = y;
    if (y == nullptr) {
        outOfMemory(k, stack.m);
        return;
    }

    const dftpick::ComplexView out = dftpick::gateway::resultView(y);
    // The core looks for an interrupt between pieces of a few milliseconds.
    dftpick::gateway::evaluateInterruptibly(
        entry,
        [&](const dftpick::StopCheck& check) {
            return dftpick::evalSignalsStoppable(signals, stack.n, stack.m, step, bins, k, out,
                                                 check);
        },
        [&] { dftpick::evalSignals(signals, stack.n, stack.m, step, bins, k, out); });
}

}  // namespace

extern "C" DFTPICK_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
    dftpick::gateway::serveCall(nlhs, plhs, nrhs, prhs, checkCall, evaluate);
}

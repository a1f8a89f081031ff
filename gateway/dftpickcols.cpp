// Y = dftpickcols(X, bins[, dim][, 'threads', T]): the bins of every signal
// of a stack, one call.
//
// The signals lie along dimension dim of X, by default along the first
// whose size is not 1, as the host's fft takes them: the columns of a
// matrix, a row vector as one signal, a scalar as a signal of one sample,
// an N-d array as a stack of signals along that dimension; a dim beyond
// X's dimensions makes every element a signal of one sample. Y is X's
// shape with that dimension replaced by numel(bins). Each signal's results
// are the bits dftpick gives for it as a column: the core evaluates every
// signal as evalBins would, with each bin's coefficients computed once for
// all of them, on as many threads as the work is worth, at most T
// (by default OMP_NUM_THREADS, else the CPUs the process may run on).
//
// Checks, views and the result's creation are dftpick's (gateway/common/),
// with messages that name this function.
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "core/dftpick.h"
#include "gateway/common/gateway.h"
#include "mex.h"

namespace {

using dftpick::gateway::Input;

constexpr dftpick::gateway::Entry entry{DFTPICK_MESSAGE_PREFIX("dftpickcols"),
                                        "Y = dftpickcols(X, bins)"};

// The most inputs: X, bins, dim, 'threads', T.
constexpr int mostInputs = 5;

// The most dimensions whose shape the gateway keeps on its stack.
constexpr std::size_t shapeDims = 32;

// The most dimensions of a result (a dim far beyond X's asks for that many):
// beyond, the result cannot be had.
constexpr std::size_t mostResultDims = std::size_t{1} << 20;

// X as a stack of m signals of n samples each, along dimension `along`
// (counted from 0; at ndim or beyond, signals of one sample), `inner`
// signals side by side (the product of the dimensions before it) in
// `outer` groups (the product of those after it).
struct Stack {
    const mwSize* dims;
    std::size_t ndim;
    std::size_t along;
    std::size_t n;
    std::size_t inner;
    std::size_t outer;
    std::size_t m;
};

// The product of dims[from, to); with no elements in X it need not fit a
// count, and only whether it is zero matters (Y then holds no elements or
// the call fails), so it saturates rather than overflow.
std::size_t product(const mwSize* dims, std::size_t from, std::size_t to) {
    std::size_t p = 1;
    for (std::size_t d = from; d < to; ++d) {
        const std::size_t size = static_cast<std::size_t>(dims[d]);
        if (size == 0) return 0;
        p = p > std::numeric_limits<std::size_t>::max() / size
                ? std::numeric_limits<std::size_t>::max()
                : p * size;
    }
    return p;
}

// dim counted from 1; 0 for the first dimension whose size is not 1 (the
// first one if all are 1).
Stack stackOf(const mxArray* x, std::size_t dim) {
    const std::size_t ndim = static_cast<std::size_t>(mxGetNumberOfDimensions(x));
    const mwSize* dims = mxGetDimensions(x);
    std::size_t along = 0;
    if (dim != 0) {
        along = dim - 1;
    } else {
        while (along < ndim && dims[along] == 1) ++along;
        if (along == ndim) along = 0;  // every dimension 1: one sample, along the first
    }
    const std::size_t n = along < ndim ? static_cast<std::size_t>(dims[along]) : 1;
    const std::size_t inner = product(dims, 0, along < ndim ? along : ndim);
    const std::size_t outer = along < ndim ? product(dims, along + 1, ndim) : 1;
    const std::size_t m = inner != 0 && outer > std::numeric_limits<std::size_t>::max() / inner
                              ? std::numeric_limits<std::size_t>::max()
                              : inner * outer;
    return {dims, ndim, along, n, inner, outer, m};
}

// What the inputs after bins ask for: dim (0: none) and the most threads
// (0: the default).
struct Options {
    std::size_t dim;
    std::size_t threads;
};

// A real double scalar's value, or NaN for anything else.
double scalarValue(const mxArray* a) {
    if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a) || mxGetNumberOfElements(a) != 1) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double v = 0;
    dftpick::gateway::withReadable(a, [&v](Input in) { v = dftpick::gateway::binView(in)[0]; });
    return v;
}

// A whole number from 1 to 2^53 as a count, else 0.
std::size_t positiveWhole(double v) {
    if (!(v >= 1 && v <= 9007199254740992.0) || v != static_cast<double>(static_cast<long long>(v))) {
        return 0;
    }
    return static_cast<std::size_t>(v);
}

std::size_t dimOf(const mxArray* a) {
    if (mxIsDouble(a) && !mxIsSparse(a) && mxGetNumberOfElements(a) == 0) return 0;  // []
    const std::size_t dim = positiveWhole(scalarValue(a));
    if (dim == 0) {
        mexErrMsgIdAndTxt("dftpick:dim",
                          "%sdim must be a positive whole number (or [] for the first dimension "
                          "whose size is not 1), as in %s",
                          entry.prefix, "Y = dftpickcols(X, bins, dim)");
    }
    return dim;
}

bool isThreadsName(const mxArray* a) {
    constexpr char name[] = "threads";
    char text[sizeof name];
    if (!mxIsChar(a) || mxGetNumberOfElements(a) != sizeof name - 1 ||
        mxGetString(a, text, sizeof text) != 0) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < sizeof name; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != name[i]) return false;
    }
    return true;
}

std::size_t threadsOf(const mxArray* name, const mxArray* value) {
    if (!isThreadsName(name)) {
        mexErrMsgIdAndTxt("dftpick:option",
                          "%sexpected the option 'threads' and its value after bins or dim, as "
                          "in Y = dftpickcols(X, bins, dim, 'threads', T)",
                          entry.prefix);
    }
    const std::size_t threads = positiveWhole(scalarValue(value));
    if (threads == 0) {
        mexErrMsgIdAndTxt("dftpick:threads",
                          "%sthe number of threads T must be a positive whole number, as in "
                          "Y = dftpickcols(X, bins, 'threads', 4)",
                          entry.prefix);
    }
    return threads;
}

Options optionsOf(int nrhs, const mxArray* prhs[]) {
    if (nrhs > mostInputs) {
        mexErrMsgIdAndTxt("dftpick:nargin",
                          "%sexpected at most five inputs, as in Y = dftpickcols(X, bins, dim, "
                          "'threads', T)",
                          entry.prefix);
    }
    Options options{0, 0};
    if (nrhs == 3 || nrhs == 5) options.dim = dimOf(prhs[2]);
    if (nrhs >= 4) options.threads = threadsOf(prhs[nrhs - 2], prhs[nrhs - 1]);
    return options;
}

// The threads by default: OMP_NUM_THREADS when it is a positive whole
// number (the first of a list), as threaded numerical libraries read it,
// else the CPUs this process may run on. Read on every call.
DFTPICK_BUILTIN_TYPED std::size_t defaultThreads() {
    constexpr std::size_t manyThreads = std::size_t{1} << 20;  // more than any call runs on
    if (const char* text = std::getenv("OMP_NUM_THREADS")) {
        while (*text == ' ' || *text == '\t') ++text;
        std::size_t count = 0;
        const char* p = text;
        for (; *p >= '0' && *p <= '9' && count < manyThreads; ++p) {
            count = count * 10 + static_cast<std::size_t>(*p - '0');
        }
        while (*p >= '0' && *p <= '9') ++p;  // beyond any use
        while (*p == ' ' || *p == '\t') ++p;
        if (p != text && count != 0 && (*p == '\0' || *p == ',')) return count;
    }
    return dftpick::availableCpus();
}

Options checkCall(int nlhs, int nrhs, const mxArray* prhs[]) {
    dftpick::gateway::checkCounts(entry, nlhs, nrhs);
    dftpick::gateway::requireFullDouble(entry, prhs[0], "X");
    dftpick::gateway::requireFullDouble(entry, prhs[1], "bins");
    return optionsOf(nrhs, prhs);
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
    // Along a dimension beyond X's, Y has ones up to it.
    const std::size_t ndim = stack.along < stack.ndim ? stack.ndim : stack.along + 1;
    if (ndim > mostResultDims) return nullptr;
    mwSize onStack[shapeDims];
    mwSize* dims = onStack;
    if (ndim > shapeDims) {
        if (ndim > std::numeric_limits<std::size_t>::max() / sizeof(mwSize)) return nullptr;
        dims = static_cast<mwSize*>(mxMalloc(ndim * sizeof(mwSize)));
        if (dims == nullptr) return nullptr;
    }
    for (std::size_t d = 0; d < ndim; ++d) dims[d] = d < stack.ndim ? stack.dims[d] : 1;
    dims[stack.along] = static_cast<mwSize>(k);
    mxArray* y = dftpick::gateway::createResult(dims, static_cast<mwSize>(ndim), count);
    if (dims != onStack) mxFree(dims);
    return y;
}

// The call on checked inputs.
void evaluate(mxArray* plhs[], Input xIn, Input binIn, Options options) {
    // X's data before its dimensions: Octave 7.3 converts a value it keeps
    // in a form of its own (a range, a diagonal or permutation matrix, and
    // in the split build any complex array) when first asked for its data,
    // and loses the block of a dimension query made before that.
    const dftpick::ConstComplexView signals = dftpick::gateway::signalView(xIn);
    const Stack stack = stackOf(xIn.array, options.dim);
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
    const dftpick::SignalStack signalStack{stack.n, stack.inner, stack.outer};
    const std::size_t threads = options.threads != 0 ? options.threads : defaultThreads();
    // The core looks for an interrupt before the first piece of work,
    // between pieces of a few milliseconds and while it waits for its
    // workers, and returns once every worker has ended.
    dftpick::gateway::evaluateInterruptibly(
        entry,
        [&](const dftpick::StopCheck& check) {
            return dftpick::evalStack(signals, signalStack, step, bins, k, out, threads, check);
        },
        [&] {
            dftpick::evalStack(signals, signalStack, step, bins, k, out, threads,
                               dftpick::StopCheck{nullptr, nullptr});
        });
}

}  // namespace

extern "C" DFTPICK_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
    Options options{0, 0};
    dftpick::gateway::serveCall(
        nlhs, plhs, nrhs, prhs,
        [&options](int l, int r, const mxArray* p[]) { options = checkCall(l, r, p); },
        [&options](mxArray* out[], Input x, Input bins) { evaluate(out, x, bins, options); });
}

// dftpickcols' entry point as a host calls it, on any arrays a host can
// pass: fuzzed input and output counts, classes, N-d shapes (dimensions of
// 1 before, between and after the signals', empty ones too), real and
// complex contents and bin lists. Every call must either return the one
// result of X's shape with the signals' dimension replaced by numel(bins),
// each signal's bins the bits of the scalar recursion on that signal (along
// a fuzzed dim as third input, or with the option 'threads' as third and
// fourth: a char array of seven elements is that name), or
// raise a host error with a "dftpick:" id and a message naming
// dftpickcols; it must not write to its inputs, and nothing may outlive it
// but the result.
//
// Both storage flavours of the entry point are linked in; the input picks
// one, and the stand-in host stores the inputs accordingly.
//
// Input, read through FuzzedDataProvider: nrhs (0..4), nlhs (0..3), the
// flavour, whether the host cannot create arrays and whether mxMalloc fails
// (each about one call in eight), then per input its class, its number of
// dimensions (2..5), each dimension and its complexity; last a pool of
// doubles of mixed kinds that the double arrays take in turn
// (fuzz_doubles.h).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/dftpick.h"
#include "fuzz_doubles.h"
#include "fuzz_inputs.h"
#include "host.h"
#include "mex.h"

// The interleaved flavour: gateway/dftpickcols.cpp compiled once more with
// MX_HAS_INTERLEAVED_COMPLEX=1 and the entry point renamed (fuzz/CMakeLists.txt).
extern "C" void dftpickcolsInterleavedMexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                  const mxArray* prhs[]);

namespace {

using standin::ArrayClass;

constexpr std::size_t maxElements = 4096;
constexpr std::size_t maxDims = 5;

struct Input {
    ArrayClass cls;
    std::vector<std::size_t> dims;
    bool complex;
    std::vector<double> re;  // double classes only
    std::vector<double> im;
    mxArray* array = nullptr;
};

std::size_t elementsOf(const std::vector<std::size_t>& dims) {
    std::size_t n = 1;
    for (std::size_t d : dims) n *= d;
    return n;
}

// An input's class, shape and complexity; the largest dimension halved
// until the elements fit.
Input consumeShape(FuzzedDataProvider& in) {
    Input a;
    const std::uint8_t classByte = in.ConsumeIntegral<std::uint8_t>();
    a.cls = fuzzinputs::classFrom(classByte, in.ConsumeIntegral<std::uint8_t>());
    const std::size_t ndim = in.ConsumeIntegralInRange<std::size_t>(2, maxDims);
    for (std::size_t d = 0; d < ndim; ++d) a.dims.push_back(fuzzdoubles::consumeCount(in, 4, 512));
    while (elementsOf(a.dims) > maxElements) {
        std::size_t widest = 0;
        for (std::size_t d = 1; d < ndim; ++d)
            if (a.dims[d] > a.dims[widest]) widest = d;
        a.dims[widest] /= 2;
    }
    a.complex = in.ConsumeBool();
    return a;
}

// Its elements (double classes) and the stand-in host's array of its shape.
void create(Input& a, fuzzdoubles::DoublePool& values) {
    const std::size_t n = elementsOf(a.dims);
    const std::size_t rows = a.dims[0];
    const std::size_t colCount = elementsOf({a.dims.begin() + 1, a.dims.end()});
    if (a.cls == ArrayClass::Double) {
        a.re.resize(n);
        if (a.complex) a.im.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            a.re[i] = values.next();
            if (a.complex) a.im[i] = values.next();
        }
        a.array = a.complex ? standin::createComplex(rows, colCount, a.re, a.im)
                            : standin::createDouble(rows, colCount, a.re);
    } else if (a.cls == ArrayClass::Char && n == 7) {
        a.array = standin::createText("ThReads");
    } else {
        a.array = standin::createArray(a.cls, rows, colCount, a.complex);
    }
    if (a.array == nullptr) fuzzdoubles::fail("stand-in host could not create an input");
    if (!standin::reshapeArray(a.array, a.dims)) fuzzdoubles::fail("stand-in host refused a shape");
}

// X as the host holds it: the signals' dimension (the given one, else the
// first not 1), their length n, the signals side by side before it (inner)
// and after it (outer), m = inner * outer.
struct Stack {
    std::vector<std::size_t> dims;
    std::size_t along;
    std::size_t n;
    std::size_t inner;
    std::size_t outer;
    std::size_t m;
};

Stack stackOf(const Input& x, std::size_t dim) {
    Stack s{standin::dimsOf(x.array), 0, 0, 1, 1, 1};
    if (dim != 0) {
        s.along = dim - 1;
    } else {
        while (s.along < s.dims.size() && s.dims[s.along] == 1) ++s.along;
        if (s.along == s.dims.size()) s.along = 0;
    }
    s.n = s.along < s.dims.size() ? s.dims[s.along] : 1;
    for (std::size_t d = 0; d < s.dims.size(); ++d) {
        if (d < s.along) s.inner *= s.dims[d];
        if (d > s.along) s.outer *= s.dims[d];
    }
    s.m = s.inner * s.outer;
    return s;
}

// A whole number from 1 to 2^53 in a real double scalar, else 0.
std::size_t positiveWhole(const Input& a) {
    if (a.cls != ArrayClass::Double || a.complex || a.re.size() != 1) return 0;
    const double v = a.re[0];
    if (!(v >= 1 && v <= 9007199254740992.0) || v != std::floor(v)) return 0;
    return static_cast<std::size_t>(v);
}

// The dim a call gives (0: none or []), when it is valid.
std::size_t dimOf(const std::vector<Input>& inputs) {
    if (inputs.size() != 3) return 0;
    const Input& d = inputs[2];
    if (d.cls == ArrayClass::Double && elementsOf(d.dims) == 0) return 0;
    return positiveWhole(d);
}

// The errors of dim and of the option, then of signals of no samples (some
// of them, with bins), then of a result of too many dimensions.
std::string ownError(const std::vector<Input>& inputs) {
    if (inputs.size() == 3) {
        const Input& d = inputs[2];
        const bool empty = d.cls == ArrayClass::Double && elementsOf(d.dims) == 0;
        if (!empty && positiveWhole(d) == 0) return "dftpick:dim";
    }
    if (inputs.size() == 4) {
        if (inputs[2].cls != ArrayClass::Char || elementsOf(inputs[2].dims) != 7)
            return "dftpick:option";
        if (positiveWhole(inputs[3]) == 0) return "dftpick:threads";
    }
    const std::size_t dim = dimOf(inputs);
    const Stack stack = stackOf(inputs[0], dim);
    const std::size_t k = elementsOf(inputs[1].dims);
    if (stack.n == 0 && stack.m != 0 && k != 0) return "dftpick:emptySignal";
    if (dim > (std::size_t{1} << 20)) return "dftpick:outOfMemory";
    return "";
}

// The result against the scalar recursion over each signal of x.
void expectResult(const mxArray* y, const std::vector<Input>& inputs, standin::Storage storage) {
    const Input& x = inputs[0];
    const Input& bins = inputs[1];
    const Stack stack = stackOf(x, dimOf(inputs));
    const std::size_t k = elementsOf(bins.dims);
    if (standin::classOf(y) != ArrayClass::Double || !standin::isComplex(y)) {
        fuzzdoubles::fail("result is not a complex double array");
    }
    if (standin::storageOf(y) != storage) fuzzdoubles::fail("result in the other storage flavour");
    // As the host keeps every shape: trailing dimensions of 1 dropped, down
    // to two (a k of 1 in the last one drops it).
    std::vector<std::size_t> want = stack.dims;
    if (want.size() <= stack.along) want.resize(stack.along + 1, 1);
    want[stack.along] = k;
    while (want.size() > 2 && want.back() == 1) want.pop_back();
    if (standin::dimsOf(y) != want) fuzzdoubles::fail("result has the wrong shape");
    const std::vector<double> yr = standin::realPart(y);
    const std::vector<double> yi = standin::imagPart(y);
    if (yr.size() != k * stack.m || yi.size() != k * stack.m)
        fuzzdoubles::fail("result storage has the wrong size");
    if (k == 0 || stack.m == 0) return;

    // Signal (i, o) has sample j at element o*inner*n + j*inner + i of x, its
    // bin b at o*inner*k + b*inner + i of y.
    const bool checkUnwritten = !fuzzinputs::holdsUnwrittenPayload(x.re) &&
                                !fuzzinputs::holdsUnwrittenPayload(x.im) &&
                                !fuzzinputs::holdsUnwrittenPayload(bins.re);
    const std::size_t n = stack.n, inner = stack.inner;
    std::vector<double> sr(n), si(n);
    for (std::size_t s = 0; s < stack.m; ++s) {
        // Signal s and its results lie at a stride of inner elements.
        const std::size_t i0 = s % inner, o = s / inner;
        for (std::size_t j = 0; j < n; ++j) {
            sr[j] = x.re[o * inner * n + j * inner + i0];
            if (x.complex) si[j] = x.im[o * inner * n + j * inner + i0];
        }
        fuzzinputs::expectSignalResults(yr, yi, o * inner * k + i0, sr.data(),
                                        x.complex ? si.data() : nullptr, n, bins.re.data(), k,
                                        checkUnwritten, inner);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr fuzzinputs::GatewayTarget<Input> target{
        mexFunction,     dftpickcolsInterleavedMexFunction,
        "dftpickcols: ", "X",
        2 * maxElements,
        consumeShape,    create,
        ownError,        expectResult};
    return fuzzinputs::fuzzGatewayCall(data, size, target);
}

// dftpickcols' entry point as a host calls it, on any arrays a host can
// pass: fuzzed input and output counts, classes, N-d shapes (dimensions of
// 1 before, between and after the signals', empty ones too), real and
// complex contents and bin lists. Every call must either return the one
// result of X's shape with the signals' dimension replaced by numel(bins),
// each signal's bins the bits of the scalar recursion on that signal, or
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
    } else {
        a.array = standin::createArray(a.cls, rows, colCount, a.complex);
    }
    if (a.array == nullptr) fuzzdoubles::fail("stand-in host could not create an input");
    if (!standin::reshapeArray(a.array, a.dims)) fuzzdoubles::fail("stand-in host refused a shape");
}

// X as the host holds it: the signals' dimension (the first not 1), their
// length n and count m.
struct Stack {
    std::vector<std::size_t> dims;
    std::size_t along;
    std::size_t n;
    std::size_t m;
};

Stack stackOf(const Input& x) {
    Stack s{standin::dimsOf(x.array), 0, 0, 1};
    while (s.along < s.dims.size() && s.dims[s.along] == 1) ++s.along;
    if (s.along == s.dims.size()) s.along = 0;
    s.n = s.dims[s.along];
    for (std::size_t d = 0; d < s.dims.size(); ++d)
        if (d != s.along) s.m *= s.dims[d];
    return s;
}

// Signals of no samples, some of them, and bins.
bool emptySignal(const Input& x, const Input& bins) {
    const Stack stack = stackOf(x);
    return stack.n == 0 && stack.m != 0 && elementsOf(bins.dims) != 0;
}

// The result against the scalar recursion over each signal of x.
void expectResult(const mxArray* y, const Input& x, const Input& bins, standin::Storage storage) {
    const Stack stack = stackOf(x);
    const std::size_t k = elementsOf(bins.dims);
    if (standin::classOf(y) != ArrayClass::Double || !standin::isComplex(y)) {
        fuzzdoubles::fail("result is not a complex double array");
    }
    if (standin::storageOf(y) != storage) fuzzdoubles::fail("result in the other storage flavour");
    // As the host keeps every shape: trailing dimensions of 1 dropped, down
    // to two (a k of 1 in the last one drops it).
    std::vector<std::size_t> want = stack.dims;
    want[stack.along] = k;
    while (want.size() > 2 && want.back() == 1) want.pop_back();
    if (standin::dimsOf(y) != want) fuzzdoubles::fail("result has the wrong shape");
    const std::vector<double> yr = standin::realPart(y);
    const std::vector<double> yi = standin::imagPart(y);
    if (yr.size() != k * stack.m || yi.size() != k * stack.m)
        fuzzdoubles::fail("result storage has the wrong size");
    if (k == 0 || stack.m == 0) return;

    // The dimensions before the signals' are all 1, so signal s is
    // elements [s * n, (s + 1) * n) of x and its bins [s * k, (s + 1) * k) of y.
    const bool checkUnwritten = !fuzzinputs::holdsUnwrittenPayload(x.re) &&
                                !fuzzinputs::holdsUnwrittenPayload(x.im) &&
                                !fuzzinputs::holdsUnwrittenPayload(bins.re);
    for (std::size_t s = 0; s < stack.m; ++s) {
        const std::size_t at = s * stack.n;
        fuzzinputs::expectSignalResults(yr, yi, s * k, x.re.data() + at,
                                        x.complex ? x.im.data() + at : nullptr, stack.n,
                                        bins.re.data(), k, checkUnwritten);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr fuzzinputs::GatewayTarget<Input> target{
        mexFunction,     dftpickcolsInterleavedMexFunction,
        "dftpickcols: ", "X",
        2 * maxElements,
        consumeShape,    create,
        emptySignal,     expectResult};
    return fuzzinputs::fuzzGatewayCall(data, size, target);
}

// The module's entry point as a host calls it, on any arrays a host can
// pass: fuzzed input and output counts, classes, shapes (empty ones too),
// real and complex contents and bin lists. Every call must either return
// the one correctly shaped complex result, the same bits as the scalar
// recursion on x's storage, or raise a host error with a "dftpick:" id; it
// must not write to its inputs, and nothing may outlive it but the result.
//
// Both storage flavours of the gateway are linked in; the input picks one,
// and the stand-in host stores the inputs accordingly.
//
// Input, read through FuzzedDataProvider: nrhs (0..4), nlhs (0..3), the
// flavour, whether the host cannot create arrays and whether mxMalloc fails
// (each about one call in eight), then per input its class, rows, columns
// and complexity; last a pool of doubles of mixed kinds that the double
// arrays take in turn (fuzz_doubles.h).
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

// The interleaved flavour: gateway/dftpick.cpp compiled once more with
// MX_HAS_INTERLEAVED_COMPLEX=1 and the entry point renamed (fuzz/CMakeLists.txt).
extern "C" void dftpickInterleavedMexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                              const mxArray* prhs[]);

namespace {

using standin::ArrayClass;
using fuzzinputs::classFrom;

constexpr std::size_t maxElements = 4096;

struct Input {
    ArrayClass cls;
    std::size_t rows;
    std::size_t cols;
    bool complex;
    std::vector<double> re;  // double classes only
    std::vector<double> im;
    mxArray* array = nullptr;
};

// An input's class, shape and complexity.
Input consumeShape(FuzzedDataProvider& in) {
    Input a;
    const std::uint8_t classByte = in.ConsumeIntegral<std::uint8_t>();
    a.cls = classFrom(classByte, in.ConsumeIntegral<std::uint8_t>());
    a.rows = fuzzdoubles::consumeCount(in, 4, 64);
    a.cols = fuzzdoubles::consumeCount(in, 8, 512);
    if (a.rows * a.cols > maxElements) a.cols = maxElements / (a.rows == 0 ? 1 : a.rows);
    a.complex = in.ConsumeBool();
    return a;
}

// Its elements (double classes) and the stand-in host's array.
void create(Input& a, fuzzdoubles::DoublePool& values) {
    const std::size_t n = a.rows * a.cols;
    if (a.cls == ArrayClass::Double) {
        a.re.resize(n);
        if (a.complex) a.im.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            a.re[i] = values.next();
            if (a.complex) a.im[i] = values.next();
        }
        a.array = a.complex ? standin::createComplex(a.rows, a.cols, a.re, a.im)
                            : standin::createDouble(a.rows, a.cols, a.re);
    } else {
        a.array = standin::createArray(a.cls, a.rows, a.cols, a.complex);
    }
    if (a.array == nullptr) fuzzdoubles::fail("stand-in host could not create an input");
}

// An empty signal with bins; inputs after the second are never read.
std::string ownError(const std::vector<Input>& inputs) {
    const Input& x = inputs[0];
    const Input& bins = inputs[1];
    return x.rows * x.cols == 0 && bins.rows * bins.cols != 0 ? "dftpick:emptySignal" : "";
}

bool holdsUnwrittenPayload(const Input& a) {
    return fuzzinputs::holdsUnwrittenPayload(a.re) || fuzzinputs::holdsUnwrittenPayload(a.im);
}

// The result against the scalar recursion over x's storage.
void expectResult(const mxArray* y, const std::vector<Input>& inputs, standin::Storage storage) {
    const Input& x = inputs[0];
    const Input& bins = inputs[1];
    const std::size_t n = x.rows * x.cols;
    const std::size_t k = bins.rows * bins.cols;
    if (standin::classOf(y) != ArrayClass::Double || !standin::isComplex(y)) {
        fuzzdoubles::fail("result is not a complex double array");
    }
    if (standin::storageOf(y) != storage) fuzzdoubles::fail("result in the other storage flavour");
    const std::size_t wantRows = x.rows <= 1 ? 1 : k;
    const std::size_t wantCols = x.rows <= 1 ? k : 1;
    if (standin::rowsOf(y) != wantRows || standin::colsOf(y) != wantCols) {
        fuzzdoubles::fail("result has the wrong shape");
    }
    const std::vector<double> yr = standin::realPart(y);
    const std::vector<double> yi = standin::imagPart(y);
    if (yr.size() != k || yi.size() != k) fuzzdoubles::fail("result storage has the wrong size");

    const bool checkUnwritten = !holdsUnwrittenPayload(x) && !holdsUnwrittenPayload(bins);
    fuzzinputs::expectSignalResults(yr, yi, 0, x.re.data(), x.complex ? x.im.data() : nullptr, n,
                                    bins.re.data(), k, checkUnwritten);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr fuzzinputs::GatewayTarget<Input> target{
        mexFunction,  dftpickInterleavedMexFunction,
        "dftpick: ",  "x",
        2 * maxElements,
        consumeShape, create,
        ownError,     expectResult};
    return fuzzinputs::fuzzGatewayCall(data, size, target);
}

// What both gateway fuzz targets share about the host's arrays: the class
// an input byte picks, which classes hold doubles, the advice a type error
// must give, and the stand-in host's fill of a new array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/dftpick.h"
#include "core/scalar_kernel.h"
#include "fuzz_doubles.h"
#include "host.h"
#include "mex.h"

namespace fuzzinputs {

using standin::ArrayClass;

// Mostly doubles; else one of every other kind the stand-in host has.
inline ArrayClass classFrom(std::uint8_t b, std::uint8_t numeric) {
    if (b < 128) return ArrayClass::Double;
    switch (b % 7) {
        case 0: return ArrayClass::Double;
        case 1: {
            const ArrayClass others[] = {ArrayClass::Single, ArrayClass::Int32, ArrayClass::Uint8};
            return others[numeric % 3];
        }
        case 2: return ArrayClass::Char;
        case 3: return numeric >= 0xf0 ? ArrayClass::SparseLogical : ArrayClass::Logical;
        case 4: return ArrayClass::Cell;
        case 5: return numeric >= 0xf0 ? ArrayClass::FunctionHandle : ArrayClass::Struct;
        default: return ArrayClass::SparseDouble;
    }
}

inline bool holdsDoubles(ArrayClass c) {
    return c == ArrayClass::Double || c == ArrayClass::SparseDouble;
}

// The advice a notDouble or sparse error gives for the class of the input
// it names: a conversion where one works, none where double() cannot.
inline const char* expectedAdvice(ArrayClass c) {
    switch (c) {
        case ArrayClass::SparseDouble: return "convert it with full(";
        case ArrayClass::SparseLogical: return "convert it with full(double(";
        case ArrayClass::Char: return "is text (char)";
        case ArrayClass::Cell:
        case ArrayClass::Struct:
        case ArrayClass::FunctionHandle: return "must be a numeric array";
        default: return "convert it with double(";
    }
}

// What the stand-in host fills a new array with. With NaN matching NaN, a
// result element left unwritten would pass where the scalar recursion gives
// a NaN, so it is looked for by its bits, unless an input holds a NaN that
// the arithmetic can turn into them (quieted, either sign).
constexpr std::uint64_t unwrittenBits = 0x7ff80000deadbeefULL;

inline bool holdsUnwrittenPayload(const std::vector<double>& values) {
    for (double v : values) {
        if (((fuzzdoubles::bitsOf(v) & 0x7fffffffffffffffULL) | 0x0008000000000000ULL) ==
            unwrittenBits) {
            return true;
        }
    }
    return false;
}

// The k results of one signal, elements [at, at + k) of the result's parts
// yr and yi, against the scalar recursion over its n samples re (and im,
// null for a real signal) at bins; with checkUnwritten, an element that
// still holds the stand-in's fill fails too.
inline void expectSignalResults(const std::vector<double>& yr, const std::vector<double>& yi,
                                std::size_t at, const double* re, const double* im,
                                std::size_t n, const double* bins, std::size_t k,
                                bool checkUnwritten, std::size_t resultStride = 1) {
    std::vector<double> wr(k), wi(k);
    const double step = dftpick::binStep(n);
    if (im != nullptr) {
        dftpick::detail::evalBinsComplexScalar(re, im, n, step, bins, k, wr.data(), wi.data());
    } else {
        dftpick::detail::evalBinsRealScalar(re, n, step, bins, k, wr.data(), wi.data());
    }
    for (std::size_t i = 0; i < k; ++i) {
        const std::size_t j = at + i * resultStride;
        if (checkUnwritten && (fuzzdoubles::bitsOf(yr[j]) == unwrittenBits ||
                               fuzzdoubles::bitsOf(yi[j]) == unwrittenBits)) {
            fuzzdoubles::fail("result element left unwritten", j, yr[j], yi[j], wr[i], wi[i]);
        }
        if (!fuzzdoubles::sameValue(yr[j], wr[i]) || !fuzzdoubles::sameValue(yi[j], wi[i])) {
            fuzzdoubles::fail("result differs from the scalar recursion", j, yr[j], yi[j], wr[i],
                              wi[i]);
        }
    }
}

// A double input's numbers as they were before the call (Input holds
// cls, array and the numbers it was created with, re and im).
template <class Input>
void expectUnchanged(const Input& a) {
    if (a.cls != ArrayClass::Double) return;
    const std::vector<double> re = standin::realPart(a.array);
    const std::vector<double> im = standin::imagPart(a.array);
    if (re.size() != a.re.size() || im.size() != a.im.size() ||
        (!re.empty() && std::memcmp(re.data(), a.re.data(), re.size() * sizeof(double)) != 0) ||
        (!im.empty() && std::memcmp(im.data(), a.im.data(), im.size() * sizeof(double)) != 0)) {
        fuzzdoubles::fail("the module changed an input");
    }
}

// What a gateway fuzz target knows of its entry point: both storage
// flavours of it, the start every error message must have and the name it
// gives the signal, how an input is read from the fuzzer's bytes and
// created in the host, and what a call on such inputs must give. Input is
// the target's own description of one input, holding the host's array as
// `array`, its class as `cls` and its numbers as `re` and `im`.
template <class Input>
struct GatewayTarget {
    standin::MexFunction split;
    standin::MexFunction interleaved;
    const char* messageStart;  // "dftpick: "
    const char* signalName;    // "x"
    std::size_t poolSize;      // doubles drawn for the inputs
    Input (*consumeShape)(FuzzedDataProvider& in);
    void (*create)(Input& a, fuzzdoubles::DoublePool& values);
    // The error a call on these inputs (X and bins of class double) must
    // raise by the target's own checks (its further inputs, an empty
    // signal), "" for none.
    std::string (*ownError)(const std::vector<Input>& inputs);
    void (*expectResult)(const mxArray* y, const std::vector<Input>& inputs,
                         standin::Storage storage);
};

// The error id a call must raise by the gateway's rules ("" for none), in
// the order it checks.
template <class Input>
std::string expectedError(const GatewayTarget<Input>& t, int nlhs,
                          const std::vector<Input>& inputs, bool createFails, bool mallocFails) {
    if (inputs.size() < 2) return "dftpick:nargin";
    if (nlhs > 1) return "dftpick:nargout";
    for (std::size_t i = 0; i < 2; ++i) {
        if (!holdsDoubles(inputs[i].cls)) return "dftpick:notDouble";
        if (inputs[i].cls == ArrayClass::SparseDouble) return "dftpick:sparse";
    }
    const std::string own = t.ownError(inputs);
    if (!own.empty()) return own;
    if (createFails || mallocFails) return "dftpick:outOfMemory";
    return "";
}

// A type error names the input at fault and gives the advice for its class.
template <class Input>
void expectAdvice(const GatewayTarget<Input>& t, const std::string& id,
                  const std::string& message, const std::vector<Input>& inputs) {
    if (id != "dftpick:notDouble" && id != "dftpick:sparse") return;
    const bool first = inputs[0].cls != ArrayClass::Double;
    const Input& bad = inputs[first ? 0 : 1];
    const std::string name = first ? t.signalName : "bins";
    if (message.rfind(t.messageStart + name + " ", 0) != 0) {
        fuzzdoubles::fail("type error names the wrong input");
    }
    const char* advice = expectedAdvice(bad.cls);
    if (message.find(advice) == std::string::npos) fuzzdoubles::fail("type error with the wrong advice");
    const bool suggestsDouble = message.find("double(") != std::string::npos;
    if (std::string(advice) == "must be a numeric array" && suggestsDouble) {
        fuzzdoubles::fail("type error suggests double() for a class it cannot convert");
    }
}

// One fuzzed call, as LLVMFuzzerTestOneInput makes it: nrhs (0..4), nlhs
// (0..3), the flavour, whether the host cannot create arrays and whether
// mxMalloc fails (each about one call in eight), the inputs, then a pool of
// doubles for them. Every call must return the one result the target
// expects or raise the error it expects, leave its inputs as they were, and
// leave nothing behind but the result.
template <class Input>
int fuzzGatewayCall(const std::uint8_t* data, std::size_t size, const GatewayTarget<Input>& t) {
    FuzzedDataProvider in(data, size);
    const int nrhs = in.ConsumeIntegralInRange(0, 4);
    const int nlhs = in.ConsumeIntegralInRange(0, 3);
    const bool interleaved = in.ConsumeBool();
    const bool createFails = in.ConsumeIntegralInRange(0, 7) == 0;
    // Only the interleaved flavour calls mxMalloc for its result.
    const bool mallocFails = in.ConsumeIntegralInRange(0, 7) == 0;
    const standin::Storage storage =
        interleaved ? standin::Storage::Interleaved : standin::Storage::Split;
    standin::setStorage(storage);

    const std::size_t liveBefore = standin::liveArrays();
    const std::size_t strayBefore = standin::strayBlocks();
    const std::size_t createdBefore = standin::arraysCreated();
    std::vector<Input> inputs;
    for (int i = 0; i < nrhs; ++i) inputs.push_back(t.consumeShape(in));
    fuzzdoubles::DoublePool values(in, t.poolSize);
    for (Input& a : inputs) t.create(a, values);

    // Both argument lists exactly as long as the host says, so the
    // sanitizer sees any slot read or written past them. With no inputs the
    // host still passes a valid pointer, to a list of nothing.
    std::vector<const mxArray*> prhs;
    for (const Input& a : inputs) prhs.push_back(a.array);
    const mxArray** prhsStart = prhs.empty() ? new const mxArray*[0] : prhs.data();
    std::vector<mxArray*> plhs(nlhs > 1 ? static_cast<std::size_t>(nlhs) : 1);

    std::string id, message;
    standin::setCreateFails(createFails);
    standin::setMallocFails(mallocFails);
    const bool returned = standin::invokeGateway(interleaved ? t.interleaved : t.split, nlhs,
                                                 plhs.data(), nrhs, prhsStart, &id, &message);
    standin::setCreateFails(false);
    standin::setMallocFails(false);
    if (prhs.empty()) delete[] prhsStart;

    const std::string wantError =
        expectedError(t, nlhs, inputs, createFails, interleaved && mallocFails);
    if (returned) {
        if (!wantError.empty())
            fuzzdoubles::fail(("returned, but should raise " + wantError).c_str());
        if (plhs[0] == nullptr) fuzzdoubles::fail("returned with output slot 1 empty");
        for (std::size_t i = 1; i < plhs.size(); ++i) {
            if (plhs[i] != nullptr) fuzzdoubles::fail("filled an output slot other than 1");
        }
        if (standin::arraysCreated() - createdBefore != 1)
            fuzzdoubles::fail("created more than one array");
        t.expectResult(plhs[0], inputs, storage);
    } else {
        if (id.rfind("dftpick:", 0) != 0)
            fuzzdoubles::fail(("error id without dftpick: " + id).c_str());
        if (id != wantError)
            fuzzdoubles::fail(
                ("raised " + id + ", should be " + (wantError.empty() ? "none" : wantError))
                    .c_str());
        if (message.rfind(t.messageStart, 0) != 0)
            fuzzdoubles::fail("error message without the function's name");
        expectAdvice(t, id, message, inputs);
    }
    for (const Input& a : inputs) expectUnchanged(a);

    for (mxArray* y : plhs) standin::destroyArray(y);
    for (Input& a : inputs) standin::destroyArray(a.array);
    if (standin::liveArrays() != liveBefore) fuzzdoubles::fail("arrays outlive the call");
    if (standin::strayBlocks() != strayBefore)
        fuzzdoubles::fail("memory left for the host to free");
    standin::setStorage(standin::Storage::Split);
    return 0;
}

}  // namespace fuzzinputs

// dftpickcols as a host sees it: the built module loaded from its file and
// called with N-d host arrays, on both storage flavours. Each signal's
// results must be the core's bits for that signal alone; the checks and
// errors are dftpick's, with messages that name dftpickcols.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dftpick.h"
#include "host.h"
#include "loaded_module.h"
#include "loader.h"

namespace {

using standin::ArrayPtr;
using standin::Storage;
using gatewaytest::moduleFor;
using gatewaytest::randomValues;
using Dims = std::vector<std::size_t>;

std::size_t product(const Dims& dims) {
    std::size_t p = 1;
    for (std::size_t d : dims) p *= d;
    return p;
}

// A real or complex double array of the given dimensions.
ArrayPtr shaped(const Dims& dims, bool complex, unsigned seed = 1) {
    const std::size_t n = product(dims);
    mxArray* a = complex ? standin::createComplex(n, 1, randomValues(n, seed),
                                                  randomValues(n, seed + 7))
                         : standin::createDouble(n, 1, randomValues(n, seed));
    EXPECT_TRUE(standin::reshapeArray(a, dims));
    standin::setLabel(a, "X");
    return ArrayPtr(a);
}

ArrayPtr binList(std::size_t k) {
    const double pool[] = {1, 3, 2.5, -1, 9, 0, 4.75, 2, 1e6 + 0.5, -3.25, 17, 5};
    std::vector<double> v(k);
    for (std::size_t i = 0; i < k; ++i) v[i] = pool[i % 12] + static_cast<double>(i / 12);
    mxArray* a = standin::createDouble(1, k, v);
    standin::setLabel(a, "bins");
    return ArrayPtr(a);
}

bool sameBits(const double* a, const double* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0;
}

// Y against the core's evalBins on each of X's m signals of n samples.
void expectSignalsAsAlone(const mxArray* x, const mxArray* bins, const mxArray* y, std::size_t n,
                          std::size_t m) {
    const std::vector<double> xr = standin::realPart(x);
    const std::vector<double> xi = standin::imagPart(x);
    const std::vector<double> b = standin::realPart(bins);
    const std::vector<double> yr = standin::realPart(y);
    const std::vector<double> yi = standin::imagPart(y);
    const std::size_t k = b.size();
    ASSERT_EQ(yr.size(), k * m);
    std::vector<double> wantR(k), wantI(k);
    for (std::size_t s = 0; s < m; ++s) {
        dftpick::evalBins({xr.data() + s * n, standin::isComplex(x) ? xi.data() + s * n : nullptr},
                          n, dftpick::binStep(n), b.data(), k, {wantR.data(), wantI.data()});
        EXPECT_TRUE(sameBits(yr.data() + s * k, wantR.data(), k)) << "signal " << s;
        EXPECT_TRUE(sameBits(yi.data() + s * k, wantI.data(), k)) << "signal " << s;
    }
}

class Cols : public ::testing::TestWithParam<Storage> {
protected:
    const standin::Module& module() const { return moduleFor(GetParam()); }
    void SetUp() override {
        ASSERT_EQ(module().storage(), GetParam());
        standin::setStorage(GetParam());
        strayBefore_ = standin::strayBlocks();
    }
    void TearDown() override {
        standin::setCreateFails(false);
        standin::setMallocFails(false);
        standin::cancelInterrupt();
        standin::setCallLog(false);
        standin::setStorage(Storage::Split);
        EXPECT_EQ(standin::strayBlocks(), strayBefore_);
    }

private:
    std::size_t strayBefore_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Storage, Cols, ::testing::Values(Storage::Split, Storage::Interleaved),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                             return std::string(standin::storageName(info.param));
                         });

// The signals run along the first dimension that is not 1; Y has it
// replaced by the bin count (trailing ones dropped, as the host keeps
// dimensions).
TEST_P(Cols, ShapesAndEachSignalsBits) {
    struct Case {
        Dims x;
        std::size_t k;
        Dims y;
        std::size_t n, m;
    };
    const Case cases[] = {
        {{8, 3}, 2, {2, 3}, 8, 3},
        {{1, 8}, 3, {1, 3}, 8, 1},
        {{8, 1}, 3, {3, 1}, 8, 1},
        {{1, 1}, 3, {3, 1}, 1, 1},
        {{1, 1, 4, 2}, 3, {1, 1, 3, 2}, 4, 2},
        {{4, 2, 3}, 5, {5, 2, 3}, 4, 6},
        {{1, 5, 1, 3}, 2, {1, 2, 1, 3}, 5, 3},
        {{205, 39}, 8, {8, 39}, 205, 39},
        {{64, 30}, 1, {1, 30}, 64, 30},
        {{33, 20}, 17, {17, 20}, 33, 20},
        {{7, 9}, 60, {60, 9}, 7, 9},
        {{4, 0}, 2, {2, 0}, 4, 0},
        {{0, 0}, 2, {2, 0}, 0, 0},
        {{4, 3}, 0, {0, 3}, 4, 3},
        {{0, 3}, 0, {0, 3}, 0, 3},
    };
    for (const Case& c : cases) {
        for (bool complex : {false, true}) {
            SCOPED_TRACE(testing::Message() << "x " << testing::PrintToString(c.x) << " k=" << c.k
                                            << (complex ? " complex" : " real"));
            const ArrayPtr x = shaped(c.x, complex);
            const ArrayPtr bins = binList(c.k);
            const standin::CallResult r = module().call(1, {x.get(), bins.get()});
            ASSERT_TRUE(r.ok) << r.errorId << ": " << r.errorMessage;
            const mxArray* y = r.slots[0].get();
            ASSERT_NE(y, nullptr);
            EXPECT_TRUE(standin::isComplex(y));
            EXPECT_EQ(standin::dimsOf(y), c.y);
            EXPECT_EQ(standin::storageOf(y), GetParam());
            expectSignalsAsAlone(x.get(), bins.get(), y, c.n, c.m);
        }
    }
}

TEST_P(Cols, RejectsBadCallsNamingItself) {
    struct Case {
        std::string what;
        std::vector<const mxArray*> inputs;
        int nlhs;
        std::string id;
        std::string message;
    };
    const ArrayPtr x = shaped({4, 2}, false);
    const ArrayPtr bins = binList(2);
    const ArrayPtr noSamples = shaped({0, 3}, false);
    const ArrayPtr noSamplesRow = shaped({1, 0}, false);
    const ArrayPtr single(standin::createArray(standin::ArrayClass::Single, 2, 2));
    const ArrayPtr text(standin::createArray(standin::ArrayClass::Char, 1, 2));
    const ArrayPtr cell(standin::createArray(standin::ArrayClass::Cell, 1, 1));
    const ArrayPtr sparse(standin::createArray(standin::ArrayClass::SparseDouble, 3, 1));
    const Case cases[] = {
        {"no inputs", {}, 1, "dftpick:nargin",
         "dftpickcols: expected two inputs, as in Y = dftpickcols(X, bins)"},
        {"one input", {x.get()}, 1, "dftpick:nargin",
         "dftpickcols: expected two inputs, as in Y = dftpickcols(X, bins)"},
        {"two outputs", {x.get(), bins.get()}, 2, "dftpick:nargout",
         "dftpickcols: expected at most one output, as in Y = dftpickcols(X, bins)"},
        {"single X", {single.get(), bins.get()}, 1, "dftpick:notDouble",
         "dftpickcols: X must be a full double array, not single; convert it with double(X)"},
        {"char bins", {x.get(), text.get()}, 1, "dftpick:notDouble",
         "dftpickcols: bins is text (char), not a numeric array; if its character codes are "
         "meant, convert it with double(bins)"},
        {"cell X", {cell.get(), bins.get()}, 1, "dftpick:notDouble",
         "dftpickcols: X must be a numeric array (a full double array), not of class cell"},
        {"sparse bins", {x.get(), sparse.get()}, 1, "dftpick:sparse",
         "dftpickcols: bins must be a full double array, not sparse; convert it with full(bins)"},
        {"0 x 3 with bins", {noSamples.get(), bins.get()}, 1, "dftpick:emptySignal",
         "dftpickcols: the signals of X are empty, but bins is not; every bin needs at least one "
         "sample"},
        {"1 x 0 with bins", {noSamplesRow.get(), bins.get()}, 1, "dftpick:emptySignal",
         "dftpickcols: the signals of X are empty, but bins is not; every bin needs at least one "
         "sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t created = standin::arraysCreated();
        const standin::CallResult r = module().call(c.nlhs, c.inputs);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorId, c.id);
        EXPECT_EQ(r.errorMessage, c.message);
        EXPECT_EQ(standin::arraysCreated(), created) << "a rejected call created an array";
    }
}

TEST_P(Cols, ReportsAResultThatCannotBeCreated) {
    for (bool mallocFails : {false, true}) {
        if (mallocFails && GetParam() == Storage::Split) continue;
        SCOPED_TRACE(mallocFails ? "mxMalloc fails" : "creation fails");
        const ArrayPtr x = shaped({5, 3, 2}, true);
        const ArrayPtr bins = binList(4);
        const std::size_t live = standin::liveArrays();
        standin::setCreateFails(!mallocFails);
        standin::setMallocFails(mallocFails);
        const standin::CallResult r = module().call(1, {x.get(), bins.get()});
        standin::setCreateFails(false);
        standin::setMallocFails(false);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorId, "dftpick:outOfMemory");
        EXPECT_EQ(r.errorMessage, "dftpickcols: not enough memory for the result of 4 bins of 6 signals");
        EXPECT_EQ(standin::liveArrays(), live);
    }
}

// A long call asks for interrupts between pieces of work and ends at the
// first yes with dftpick:interrupted, leaving nothing; without one, the
// pieces give the bits of one call.
TEST_P(Cols, InterruptsBetweenPieces) {
    const ArrayPtr x = shaped({4096, 300}, false);
    const ArrayPtr bins = binList(60);
    const std::size_t polls = standin::interruptPolls();
    const standin::CallResult whole = module().call(1, {x.get(), bins.get()});
    ASSERT_TRUE(whole.ok) << whole.errorId;
    EXPECT_GT(standin::interruptPolls() - polls, 4u);
    expectSignalsAsAlone(x.get(), bins.get(), whole.slots[0].get(), 4096, 300);
    for (std::size_t after : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "interrupt after " << after << " polls");
        const std::size_t live = standin::liveArrays();
        const std::size_t before = standin::interruptPolls();
        standin::interruptAfterPolls(after);
        const standin::CallResult r = module().call(1, {x.get(), bins.get()});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorId, "dftpick:interrupted");
        EXPECT_EQ(r.errorMessage, "dftpickcols: interrupted; no result");
        EXPECT_EQ(r.slots[0], nullptr);
        EXPECT_EQ(standin::liveArrays(), live);
        EXPECT_EQ(standin::interruptPolls() - before, after + 1);
    }
}

}  // namespace

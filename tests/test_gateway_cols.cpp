// dftpickcols as a host sees it: the built module loaded from its file and
// called with N-d host arrays, on both storage flavours. Each signal's
// results must be the core's bits for that signal alone; the checks and
// errors are dftpick's, with messages that name dftpickcols.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#endif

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

// Starts from 1, so an empty list gives 1, and a single zero dimension makes the whole product 0:
// {4, 2, 3} gives 24, {4, 0} gives 0.
std::size_t product(const Dims& dims) {
    std::size_t p = 1;
    for (std::size_t d : dims) p *= d;
    return p;
}

// A real or complex double array of the given dimensions.
ArrayPtr shaped(const Dims& dims, bool complex, unsigned seed = 1) {
    // The data is made as an n x 1 column and then reshaped, which needs the same element count in
    // both shapes. The shifted seed keeps the imaginary part from repeating the real one, so a
    // mix-up of the two shows.
    const std::size_t n = product(dims);
    mxArray* a = complex ? standin::createComplex(n, 1, randomValues(n, seed),
                                                  randomValues(n, seed + 7))
                         : standin::createDouble(n, 1, randomValues(n, seed));
    // EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(standin::reshapeArray(a, dims));
    standin::setLabel(a, "X");
    return ArrayPtr(a);
}

// Goes round the pool as often as k needs and adds the round number, by integer division: i = 12
// gives 1 + 1 = 2, i = 59 gives 5 + 4 = 9. The list mixes fractional, negative, zero and large
// bins, and longer lists also repeat values, as 2 is already at i = 7.
ArrayPtr binList(std::size_t k) {
    const double pool[] = {1, 3, 2.5, -1, 9, 0, 4.75, 2, 1e6 + 0.5, -3.25, 17, 5};
    std::vector<double> v(k);
    for (std::size_t i = 0; i < k; ++i) v[i] = pool[i % 12] + static_cast<double>(i / 12);
    mxArray* a = standin::createDouble(1, k, v);
    standin::setLabel(a, "bins");
    return ArrayPtr(a);
}

// Compares bytes, so 0.0 and -0.0 differ and a NaN equals an identical NaN, unlike with ==. The
// test for n == 0 comes first because an empty vector's data() may be null, which memcmp must not
// be given.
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
    // Guards the offsets into yr below. A failure leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(yr.size(), k * m);
    std::vector<double> wantR(k), wantI(k);
    for (std::size_t s = 0; s < m; ++s) {
        // Signals lie one after another, n samples each in X and k results each in Y: with n = 4
        // and k = 5, signal 5 starts at sample 20 and its results at 25. A real X passes a null
        // imaginary pointer.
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
        // Taken as a baseline, so blocks left by an earlier test are not blamed on this one.
        strayBefore_ = standin::strayBlocks();
    }
    void TearDown() override {
        // Reset here as well as in the tests, since a fatal assertion can leave a test body before
        // its own clean-up.
        standin::setCreateFails(false);
        standin::setMallocFails(false);
        standin::cancelInterrupt();
        standin::setCallLog(false);
        standin::setStorage(Storage::Split);
        // The test body's arrays are already released at this point, so a higher count means that
        // the test left blocks behind.
        EXPECT_EQ(standin::strayBlocks(), strayBefore_);
    }

private:
    std::size_t strayBefore_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Storage, Cols, ::testing::Values(Storage::Split, Storage::Interleaved),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                             // GoogleTest accepts only letters, digits and underscores in this
                             // suffix, and it must differ between parameters.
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
        // Samples per signal and number of signals, written out by hand so that the expectation
        // does not depend on a second copy of the shape rule: {1, 1, 4, 2} has n = 4 and m = 2.
        std::size_t n, m;
    };
    // The empty rows mark the limits: {0, 0} with two bins is accepted because there are no
    // signals, and {0, 3} because there are no bins. {0, 3} with bins is an error, tested below.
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
            // Y must be complex for a real X too, and also when it is empty.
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
        // Borrowed pointers; the owning ArrayPtr variables are declared before the table so that
        // they outlive it.
        std::vector<const mxArray*> inputs;
        int nlhs;
        std::string id;
        std::string message;
    };
    const ArrayPtr x = shaped({4, 2}, false);
    const ArrayPtr bins = binList(2);
    const ArrayPtr noSamples = shaped({0, 3}, false);
    // The first dimension that is not 1 is the second, of length 0, so this is one signal without
    // samples, where {0, 3} is three.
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
        // Counted after the inputs exist. A count of creations, unlike one of live arrays, also
        // shows an array that was made and then freed before the error.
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
        // The round with failing mxMalloc applies to interleaved storage only.
        if (mallocFails && GetParam() == Storage::Split) continue;
        SCOPED_TRACE(mallocFails ? "mxMalloc fails" : "creation fails");
        // Three times two signals of five samples, hence the "6 signals" in the expected message.
        const ArrayPtr x = shaped({5, 3, 2}, true);
        const ArrayPtr bins = binList(4);
        const std::size_t live = standin::liveArrays();
        // Switched on only once the inputs are built, as those need creation to work, with exactly
        // one of the two failures active per round.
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
// pieces give the bits of one call. On threads, too, only the caller asks,
// and the first yes ends the call.
ArrayPtr number(double v) { return ArrayPtr(standin::createDouble(1, 1, {v})); }
ArrayPtr text(const std::string& t) { return ArrayPtr(standin::createText(t)); }

TEST_P(Cols, InterruptsBetweenPieces) {
    const ArrayPtr x = shaped({4096, 300}, false);
    const ArrayPtr bins = binList(60);
    const ArrayPtr name = text("threads");
    const ArrayPtr one = number(1);
    const std::size_t polls = standin::interruptPolls();
    const standin::CallResult whole = module().call(1, {x.get(), bins.get(), name.get(), one.get()});
    ASSERT_TRUE(whole.ok) << whole.errorId;
    EXPECT_GT(standin::interruptPolls() - polls, 4u);
    expectSignalsAsAlone(x.get(), bins.get(), whole.slots[0].get(), 4096, 300);
    for (double threads : {1.0, 8.0}) {
        const ArrayPtr t = number(threads);
        for (std::size_t after : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << "interrupt after " << after << " polls, "
                                            << threads << " threads");
            const std::size_t live = standin::liveArrays();
            const std::size_t before = standin::interruptPolls();
            standin::interruptAfterPolls(after);
            const standin::CallResult r =
                module().call(1, {x.get(), bins.get(), name.get(), t.get()});
            // On threads the caller asks once before any start and then as
            // often as its own share and the wait give it: fast workers may
            // end the call before a later poll. Then it asked fewer times
            // and its result is whole.
            if (threads > 1 && after > 0 && r.ok) {
                standin::cancelInterrupt();
                EXPECT_LE(standin::interruptPolls() - before, after);
                expectSignalsAsAlone(x.get(), bins.get(), r.slots[0].get(), 4096, 300);
                continue;
            }
            gatewaytest::expectInterrupted(r, "dftpickcols", live, before, after);
        }
    }
}

// Y against the core's evalBins on each signal of X along dimension `along`
// (from 0), copied out of place: signal (i, o) has sample j at element
// o*inner*n + j*inner + i, its bin b at o*inner*k + b*inner + i of Y.
void expectAlongAsAlone(const mxArray* x, const mxArray* bins, const mxArray* y,
                        std::size_t along) {
    const Dims dims = standin::dimsOf(x);
    std::size_t inner = 1, outer = 1;
    for (std::size_t d = 0; d < dims.size(); ++d) {
        if (d < along) inner *= dims[d];
        if (d > along) outer *= dims[d];
    }
    const std::size_t n = along < dims.size() ? dims[along] : 1;
    const std::vector<double> xr = standin::realPart(x), xi = standin::imagPart(x);
    const std::vector<double> b = standin::realPart(bins);
    const std::vector<double> yr = standin::realPart(y), yi = standin::imagPart(y);
    const std::size_t k = b.size();
    ASSERT_EQ(yr.size(), k * inner * outer);
    std::vector<double> sr(n), si(n), wantR(k), wantI(k);
    for (std::size_t o = 0; o < outer; ++o) {
        for (std::size_t i = 0; i < inner; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                sr[j] = xr[o * inner * n + j * inner + i];
                if (!xi.empty()) si[j] = xi[o * inner * n + j * inner + i];
            }
            dftpick::evalBins({sr.data(), xi.empty() ? nullptr : si.data()}, n,
                              dftpick::binStep(n), b.data(), k, {wantR.data(), wantI.data()});
            for (std::size_t q = 0; q < k; ++q) {
                const std::size_t at = o * inner * k + q * inner + i;
                ASSERT_TRUE(sameBits(&yr[at], &wantR[q], 1) && sameBits(&yi[at], &wantI[q], 1))
                    << "signal (" << i << ", " << o << ") bin " << q;
            }
        }
    }
}

// Along dim as fft(X, [], dim) takes it, beyond X's dimensions too (each
// element a signal of one sample); [] for the default; and the option
// 'threads' after bins or after dim, any case, at any count: the bits of
// each signal alone.
TEST_P(Cols, AlongAnyDimensionOnAnyThreads) {
    struct Case {
        Dims x;
        double dim;  // 0: []
        std::size_t k;
        Dims y;
    };
    const Case cases[] = {
        {{3, 4}, 1, 5, {5, 4}},
        {{3, 4}, 2, 5, {3, 5}},
        {{3, 4}, 3, 6, {3, 4, 6}},
        {{3, 4}, 5, 2, {3, 4, 1, 1, 2}},
        {{1, 8}, 1, 2, {2, 8}},         // a row along dim 1: eight signals of one sample
        {{1, 8}, 0, 2, {1, 2}},         // []: the first dimension that is not 1
        {{4, 5, 6}, 2, 7, {4, 7, 6}},
        {{4, 5, 6}, 3, 60, {4, 5, 60}},
        {{2, 3, 4, 5}, 4, 3, {2, 3, 4, 3}},
        {{0, 3}, 2, 2, {0, 2}},         // no signals
        {{40, 7, 300}, 2, 9, {40, 9, 300}},  // enough work for threads
        {{200, 3000}, 1, 16, {16, 3000}},
    };
    for (const Case& c : cases) {
        for (bool complex : {false, true}) {
            SCOPED_TRACE(testing::Message() << "x " << testing::PrintToString(c.x) << " dim "
                                            << c.dim << " k=" << c.k
                                            << (complex ? " complex" : " real"));
            const ArrayPtr x = shaped(c.x, complex);
            const ArrayPtr bins = binList(c.k);
            const ArrayPtr dim(c.dim == 0 ? standin::createDouble(0, 0, {})
                                          : standin::createDouble(1, 1, {c.dim}));
            std::size_t along = static_cast<std::size_t>(c.dim) - 1;
            if (c.dim == 0) {
                along = 0;
                while (along < c.x.size() && c.x[along] == 1) ++along;
            }
            const ArrayPtr name = text("ThReAdS");
            for (double threads : {0.0, 1.0, 2.0, 3.0, 8.0, 15.0, 1e6}) {
                SCOPED_TRACE(testing::Message() << threads << " threads");
                const ArrayPtr t = number(threads);
                std::vector<const mxArray*> inputs{x.get(), bins.get(), dim.get()};
                if (threads != 0) {
                    inputs.push_back(name.get());
                    inputs.push_back(t.get());
                }
                const standin::CallResult r = module().call(1, inputs);
                ASSERT_TRUE(r.ok) << r.errorId << ": " << r.errorMessage;
                const mxArray* y = r.slots[0].get();
                EXPECT_EQ(standin::dimsOf(y), c.y);
                EXPECT_TRUE(standin::isComplex(y));
                expectAlongAsAlone(x.get(), bins.get(), y, along);
            }
        }
    }
    // 'threads' right after bins, the signals along the default dimension.
    const ArrayPtr x = shaped({300, 900}, true);
    const ArrayPtr bins = binList(20);
    for (double threads : {1.0, 4.0}) {
        const ArrayPtr t = number(threads);
        const ArrayPtr name = text("threads");
        const standin::CallResult r = module().call(1, {x.get(), bins.get(), name.get(), t.get()});
        ASSERT_TRUE(r.ok) << r.errorId << ": " << r.errorMessage;
        expectSignalsAsAlone(x.get(), bins.get(), r.slots[0].get(), 300, 900);
    }
}

TEST_P(Cols, RejectsBadDimAndOptions) {
    const ArrayPtr x = shaped({4, 2}, false);
    const ArrayPtr bins = binList(2);
    const ArrayPtr name = text("threads");
    const ArrayPtr two = number(2);
    const ArrayPtr pair(standin::createDouble(1, 2, {1, 2}));
    const ArrayPtr imaginary(standin::createComplex(1, 1, {2}, {1}));
    const ArrayPtr single(standin::createArray(standin::ArrayClass::Single, 1, 1));
    const ArrayPtr cell(standin::createArray(standin::ArrayClass::Cell, 1, 1));
    const ArrayPtr zero = number(0), negative = number(-1), half = number(1.5),
                   nan = number(std::nan("")), inf = number(INFINITY), huge = number(1e300);
    const ArrayPtr empty(standin::createDouble(0, 0, {}));
    const ArrayPtr other = text("thread"), longer = text("threadsx"), letter = text("a");
    const std::string dimMessage =
        "dftpickcols: dim must be a positive whole number (or [] for the first dimension whose "
        "size is not 1), as in Y = dftpickcols(X, bins, dim)";
    const std::string optionMessage =
        "dftpickcols: expected the option 'threads' and its value after bins or dim, as in "
        "Y = dftpickcols(X, bins, dim, 'threads', T)";
    const std::string threadsMessage =
        "dftpickcols: the number of threads T must be a positive whole number, as in "
        "Y = dftpickcols(X, bins, 'threads', 4)";
    struct Case {
        std::vector<const mxArray*> extra;
        std::string id;
        const std::string* message;
    };
    const std::string nargin =
        "dftpickcols: expected at most five inputs, as in Y = dftpickcols(X, bins, dim, "
        "'threads', T)";
    const Case cases[] = {
        {{zero.get()}, "dftpick:dim", &dimMessage},
        {{negative.get()}, "dftpick:dim", &dimMessage},
        {{half.get()}, "dftpick:dim", &dimMessage},
        {{nan.get()}, "dftpick:dim", &dimMessage},
        {{inf.get()}, "dftpick:dim", &dimMessage},
        {{huge.get()}, "dftpick:dim", &dimMessage},
        {{pair.get()}, "dftpick:dim", &dimMessage},
        {{imaginary.get()}, "dftpick:dim", &dimMessage},
        {{single.get()}, "dftpick:dim", &dimMessage},
        {{cell.get()}, "dftpick:dim", &dimMessage},
        {{letter.get()}, "dftpick:dim", &dimMessage},
        {{name.get()}, "dftpick:dim", &dimMessage},  // the name without its value
        {{two.get(), two.get()}, "dftpick:option", &optionMessage},
        {{other.get(), two.get()}, "dftpick:option", &optionMessage},
        {{longer.get(), two.get()}, "dftpick:option", &optionMessage},
        {{two.get(), other.get(), two.get()}, "dftpick:option", &optionMessage},
        {{name.get(), zero.get()}, "dftpick:threads", &threadsMessage},
        {{name.get(), negative.get()}, "dftpick:threads", &threadsMessage},
        {{name.get(), half.get()}, "dftpick:threads", &threadsMessage},
        {{name.get(), nan.get()}, "dftpick:threads", &threadsMessage},
        {{name.get(), empty.get()}, "dftpick:threads", &threadsMessage},
        {{name.get(), pair.get()}, "dftpick:threads", &threadsMessage},
        {{name.get(), letter.get()}, "dftpick:threads", &threadsMessage},
        {{empty.get(), name.get(), inf.get()}, "dftpick:threads", &threadsMessage},
        {{zero.get(), name.get(), two.get()}, "dftpick:dim", &dimMessage},
        {{two.get(), name.get(), two.get(), two.get()}, "dftpick:nargin", &nargin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extra.size() << " more inputs, " << c.id);
        std::vector<const mxArray*> inputs{x.get(), bins.get()};
        inputs.insert(inputs.end(), c.extra.begin(), c.extra.end());
        const std::size_t created = standin::arraysCreated();
        const standin::CallResult r = module().call(1, inputs);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorId, c.id);
        EXPECT_EQ(r.errorMessage, *c.message);
        EXPECT_EQ(standin::arraysCreated(), created) << "a rejected call created an array";
    }
}

#if defined(__linux__)
// The threads of this process now.
std::size_t taskCount() {
    DIR* dir = opendir("/proc/self/task");
    std::size_t count = 0;
    if (dir == nullptr) return 0;
    while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
    return count;
}

// A joined worker can stay listed in /proc/self/task for a while after
// its join on a loaded machine: a count taken then is too high. Waits
// (a second at most) until the process is back to `idle` threads.
void settleTo(std::size_t idle) {
    for (int i = 0; i < 1000 && taskCount() > idle; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The most threads beyond the `idle` ones and the sampler that the process
// has while call() runs.
template <class Call>
std::size_t threadsDuring(std::size_t idle, Call call) {
    settleTo(idle);
    std::atomic<bool> done{false};
    std::atomic<std::size_t> most{0};
    std::thread sampler([&] {
        while (!done) {
            const std::size_t now = taskCount();
            if (now > most) most = now;
            std::this_thread::yield();
        }
    });
    call();
    done = true;
    sampler.join();
    const std::size_t seen = most;
    return seen > idle + 1 ? seen - idle - 1 : 0;
}

// The same over up to five calls, until `enough` are seen: a loaded machine
// may not run the sampler while the workers live, so a count that must be
// reached gets a few calls to show itself. A count that must not be passed
// holds on every call taken.
template <class Call>
std::size_t mostThreadsDuring(std::size_t idle, std::size_t enough, Call call) {
    std::size_t most = threadsDuring(idle, call);
    for (int i = 1; i < 5 && most < enough; ++i) most = std::max(most, threadsDuring(idle, call));
    return most;
}

// dftpick runs on the caller's thread alone, whatever the settings; a long
// dftpickcols on the threads OMP_NUM_THREADS allows, on none when it says 1,
// and on its default when it says nothing usable.
TEST_P(Cols, ThreadsOfTheProcessDuringLongCalls) {
    if (GetParam() != Storage::Split) GTEST_SKIP() << "one storage shows it";
    const std::size_t idle = taskCount();
    const standin::Module dftpick(DFTPICK_SINGLE_MODULE_PATH);
    const ArrayPtr signal = shaped({1 << 20, 1}, true);
    const ArrayPtr frames = shaped({4096, 1000}, false);
    const ArrayPtr bins = binList(300);
    const char* saved = std::getenv("OMP_NUM_THREADS");
    const std::string before = saved != nullptr ? saved : "";
    auto cols = [&] { ASSERT_TRUE(module().call(1, {frames.get(), bins.get()}).ok); };
    setenv("OMP_NUM_THREADS", "64", 1);
    EXPECT_EQ(threadsDuring(idle, [&] {
                  ASSERT_TRUE(dftpick.call(1, {signal.get(), bins.get()}).ok);
              }),
              0u);
    EXPECT_GT(mostThreadsDuring(idle, 1, cols), 0u);
    setenv("OMP_NUM_THREADS", "1", 1);
    EXPECT_EQ(threadsDuring(idle, cols), 0u);
    // At most the count; with some 0.1 s of work on one thread, some.
    setenv("OMP_NUM_THREADS", "3", 1);
    std::size_t workers = mostThreadsDuring(idle, 2, cols);
    EXPECT_GE(workers, 1u);
    EXPECT_LE(workers, 2u);
    setenv("OMP_NUM_THREADS", "2,1", 1);
    EXPECT_EQ(mostThreadsDuring(idle, 1, cols), 1u);
    const std::size_t cpus = std::min<std::size_t>(dftpick::availableCpus(), 15);
    for (const char* ignored : {"0", "-2", "1.5", "x", ""}) {
        setenv("OMP_NUM_THREADS", ignored, 1);
        workers = mostThreadsDuring(idle, cpus >= 4 ? 3 : 0, cols);
        EXPECT_LE(workers + 1, cpus) << "OMP_NUM_THREADS=" << ignored;
        if (cpus >= 4) {
            EXPECT_GE(workers, 3u) << "OMP_NUM_THREADS=" << ignored;
        }
    }
    if (saved != nullptr) {
        setenv("OMP_NUM_THREADS", before.c_str(), 1);
    } else {
        unsetenv("OMP_NUM_THREADS");
    }
}
#endif

}  // namespace

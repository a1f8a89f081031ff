// The built module as a host sees it: loaded from its file, called with
// host arrays, watched through the stand-in library's call log. Every test
// runs on both storage flavours of the module (split and interleaved).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/dftpick.h"
#include "host.h"
#include "loaded_module.h"
#include "loader.h"

namespace {

using standin::ArrayClass;
using standin::ArrayPtr;
using standin::Storage;
using gatewaytest::moduleFor;
using gatewaytest::randomValues;
using Strings = std::vector<std::string>;

// The flavour under test; set by the fixture.
Storage flavour = Storage::Split;

// The flavour is read at each call, so one test body reaches whichever module the fixture last
// chose. A use before SetUp has run would get the split module, the variable's starting value.
const standin::Module& module() { return moduleFor(flavour); }

// Takes ownership of a. The label is the name the call log prints for the array, so the log checks
// below match text such as "mxGetPr(x)" against it, and renaming a label means changing those
// strings too.
ArrayPtr labelled(mxArray* a, const std::string& label) {
    standin::setLabel(a, label);
    return ArrayPtr(a);
}

// The imaginary part has a seed of its own, 1001 when the real part uses 1, so that a module that
// mixed up the two parts would give other values. The label is fixed at "x", which the expected
// call logs rely on.
ArrayPtr signal(std::size_t rows, std::size_t cols, bool complex, unsigned seed = 1) {
    const std::size_t n = rows * cols;
    mxArray* a = complex ? standin::createComplex(rows, cols, randomValues(n, seed),
                                                  randomValues(n, seed + 1000))
                         : standin::createDouble(rows, cols, randomValues(n, seed));
    return labelled(a, "x");
}

// Repeats a pool of eight bins that mixes whole, fractional, zero and negative ones, so any length
// works: element 8 is bin 1 again. A zero dimension gives an empty list that keeps its shape, such
// as 1 x 0.
ArrayPtr binList(std::size_t rows, std::size_t cols) {
    const double pool[] = {1, 3, 2.5, -1, 9, 0, 4.75, 2};
    std::vector<double> v(rows * cols);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = pool[k % 8];
    return labelled(standin::createDouble(rows, cols, v), "bins");
}

// Compares bit patterns, not values: +0 and -0 differ here, while two NaNs with the same bits are
// equal, which == would deny.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    // Empty vectors may have no storage, and memcmp must not see a null pointer.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// What the core gives on x's storage, taken as one sequence.
void expectCoreValues(const mxArray* x, const mxArray* bins, const mxArray* y) {
    // All the values are taken out of the host arrays as separate real and imaginary parts, so the
    // same comparison serves split and interleaved storage.
    const std::vector<double> xr = standin::realPart(x);
    const std::vector<double> xi = standin::imagPart(x);
    const std::vector<double> b = standin::realPart(bins);
    std::vector<double> yr(b.size()), yi(b.size());
    // N is the number of elements, not of rows or columns: a 3 x 4 signal is evaluated as 12
    // samples, and the step is derived from that same 12. A real x must pass a null imaginary
    // pointer, since that is how the core tells real from complex.
    dftpick::evalBins({xr.data(), standin::isComplex(x) ? xi.data() : nullptr}, xr.size(),
                      dftpick::binStep(xr.size()), b.data(), b.size(), {yr.data(), yi.data()});
    // The module must add no rounding of its own, so the match is exact. A tolerance here would
    // hide a different order of arithmetic between the module and the core.
    EXPECT_TRUE(sameBits(standin::realPart(y), yr));
    EXPECT_TRUE(sameBits(standin::imagPart(y), yi));
    // Equal values are not enough: the result must also have the layout of the flavour under test.
    EXPECT_EQ(standin::storageOf(y), flavour);
}

class Gateway : public ::testing::TestWithParam<Storage> {
protected:
    void SetUp() override {
        flavour = GetParam();
        // Compares the loaded module's own marker with the parameter first. A fatal failure here
        // keeps the test body from running, so a module of the wrong flavour is not judged by the
        // other one's expectations.
        ASSERT_EQ(module().storage(), flavour) << "the module's marker says otherwise";
        // The storage must be chosen before a test builds its input arrays, which is why it is set
        // here and not next to each module call.
        standin::setStorage(flavour);
        standin::setCallLog(true);
        standin::clearCallLog();
        // The number of stray blocks is compared with this starting value in TearDown, so blocks
        // left by an earlier test are not charged to this one.
        strayBefore_ = standin::strayBlocks();
    }
    // Runs even when an ASSERT has left the test body early, so a failed test cannot pass its
    // failure switches or its storage flavour on to the next one.
    void TearDown() override {
        standin::setCallLog(false);
        standin::setCreateFails(false);
        standin::setMallocFails(false);
        standin::setStorage(Storage::Split);
        // No call left memory for the host to clean up.
        EXPECT_EQ(standin::strayBlocks(), strayBefore_);
    }

private:
    std::size_t strayBefore_ = 0;
};

// GoogleTest appends this to each test's name, so it must be unique per flavour and made of
// letters, digits and underscores only.
std::string storageName(const ::testing::TestParamInfo<Storage>& info) {
    return standin::storageName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Storage, Gateway,
                         ::testing::Values(Storage::Split, Storage::Interleaved), storageName);

TEST_P(Gateway, ResultShapeFollowsTheRowsOfX) {
    struct Case {
        std::size_t xRows, xCols, binRows, binCols, yRows, yCols;
    };
    // With K bins, an x of more than one row gives a K x 1 result, and an x of one row or none
    // gives 1 x K. The shape of the bins does not count: a 2 x 3 list with an 8 x 1 signal gives 6
    // x 1. An empty x is accepted as long as there are no bins, so 0 x 5 gives 1 x 0 and 5 x 0
    // gives 0 x 1.
    const Case cases[] = {
        {1, 8, 1, 2, 1, 2}, {8, 1, 1, 2, 2, 1}, {1, 1, 1, 3, 1, 3}, {3, 4, 1, 3, 3, 1},
        {3, 4, 3, 1, 3, 1}, {1, 8, 4, 1, 1, 4}, {1, 8, 2, 2, 1, 4}, {8, 1, 2, 3, 6, 1},
        {2, 2, 1, 1, 1, 1}, {0, 5, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0}, {2, 3, 0, 0, 0, 1},
        {5, 0, 0, 0, 0, 1}, {1, 8, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        for (bool complex : {false, true}) {
            SCOPED_TRACE(testing::Message() << "x " << c.xRows << "x" << c.xCols
                                            << (complex ? " complex" : " real") << ", bins "
                                            << c.binRows << "x" << c.binCols);
            const ArrayPtr x = signal(c.xRows, c.xCols, complex);
            const ArrayPtr bins = binList(c.binRows, c.binCols);
            const standin::CallResult r = module().call(1, {x.get(), bins.get()});
            ASSERT_TRUE(r.ok) << r.errorId << ": " << r.errorMessage;
            const mxArray* y = r.slots[0].get();
            // Stops the case here, because the checks below all look into the array.
            ASSERT_NE(y, nullptr);
            EXPECT_EQ(standin::classOf(y), ArrayClass::Double);
            // The result is complex for a real x too, and even when it has no elements.
            EXPECT_TRUE(standin::isComplex(y));
            EXPECT_EQ(standin::rowsOf(y), c.yRows);
            EXPECT_EQ(standin::colsOf(y), c.yCols);
            expectCoreValues(x.get(), bins.get(), y);
        }
    }
}

TEST_P(Gateway, WorkedExamples) {
    const ArrayPtr realX = labelled(standin::createDouble(1, 4, {1, 2, 3, 4}), "x");
    const ArrayPtr complexX =
        labelled(standin::createComplex(1, 4, {1, 2, 3, 4}, {0, 1, 0, -1}), "x");
    // A 3 x 4 signal is one sequence of 12 elements in storage order.
    std::vector<double> twelve(12);
    // Filled in storage order with 1 to 12, so the expected values depend on the elements being
    // read in exactly that order.
    for (std::size_t j = 0; j < 12; ++j) twelve[j] = static_cast<double>(j + 1);
    const ArrayPtr matrixX = labelled(standin::createDouble(3, 4, twelve), "x");
    struct Case {
        const mxArray* x;
        std::vector<double> bins, re, im;
    };
    // For the 12 samples, bin 1 is the plain sum, 78. Bin 7 turns by 2 pi * 6 / 12 = pi per
    // sample, so the signs alternate: 1 - 2 + 3 - ... - 12 = -6. For 1, 2, 3, 4, bin 2 turns by a
    // quarter circle: 1 - 2j - 3 + 4j = -2 + 2j.
    const Case cases[] = {
        {realX.get(), {1, 2, 3}, {10, -2, -2}, {0, 2, 0}},
        {complexX.get(), {1, 2, 4}, {10, 0, -4}, {0, 2, -2}},
        {matrixX.get(), {1, 7}, {78, -6}, {0, 0}},
    };
    for (const Case& c : cases) {
        const ArrayPtr bins = labelled(standin::createDouble(1, c.bins.size(), c.bins), "bins");
        const standin::CallResult r = module().call(1, {c.x, bins.get()});
        ASSERT_TRUE(r.ok) << r.errorId;
        const std::vector<double> re = standin::realPart(r.slots[0].get());
        const std::vector<double> im = standin::imagPart(r.slots[0].get());
        ASSERT_EQ(re.size(), c.bins.size());
        for (std::size_t k = 0; k < c.bins.size(); ++k) {
            // These are hand-worked values, and sines and cosines are rounded, so a small
            // tolerance is needed here, unlike in the comparison with the core.
            EXPECT_NEAR(re[k], c.re[k], 1e-12) << "bin " << c.bins[k];
            EXPECT_NEAR(im[k], c.im[k], 1e-12) << "bin " << c.bins[k];
        }
    }
}

TEST_P(Gateway, ComplexBinsLoseTheirImaginaryParts) {
    const ArrayPtr x = signal(1, 6, false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ArrayPtr realBins = labelled(standin::createDouble(1, 3, {1, 2.5, -3}), "bins");
    // One imaginary part is NaN, so any arithmetic that touched it would show in the result. The
    // real parts equal those of realBins, which makes bit-for-bit equality the right test.
    const ArrayPtr complexBins =
        labelled(standin::createComplex(1, 3, {1, 2.5, -3}, {5, nan, -7}), "bins");
    const standin::CallResult a = module().call(1, {x.get(), realBins.get()});
    const standin::CallResult b = module().call(1, {x.get(), complexBins.get()});
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_TRUE(sameBits(standin::realPart(a.slots[0].get()), standin::realPart(b.slots[0].get())));
    EXPECT_TRUE(sameBits(standin::imagPart(a.slots[0].get()), standin::imagPart(b.slots[0].get())));
}

// Slot 1 is filled whether the caller asked for one output or none; inputs
// after the second are never looked at.
TEST_P(Gateway, FillsSlotOneAndIgnoresExtraInputs) {
    const ArrayPtr x = signal(1, 5, true);
    const ArrayPtr bins = binList(1, 2);
    // A cell array could not pass as a signal or as bins, so checking the class of every input
    // would turn this call down. The labels of both extra inputs begin with "in" so that the log
    // search below can find them.
    const ArrayPtr third = labelled(standin::createArray(ArrayClass::Cell, 1, 1), "in3");
    const ArrayPtr fourth = labelled(standin::createDouble(1, 1, {7}), "in4");
    for (int nlhs : {0, 1}) {
        // Cleared for each output count, so that entries of the first call are not searched again
        // after the second.
        standin::clearCallLog();
        const standin::CallResult r =
            module().call(nlhs, {x.get(), bins.get(), third.get(), fourth.get()});
        ASSERT_TRUE(r.ok) << "nlhs " << nlhs << ": " << r.errorId;
        ASSERT_EQ(r.slots.size(), 1u);
        ASSERT_NE(r.slots[0], nullptr) << "nlhs " << nlhs;
        expectCoreValues(x.get(), bins.get(), r.slots[0].get());
        for (const std::string& entry : standin::callLog()) {
            // An entry shows the array's label right after the parenthesis, so "(in" would match a
            // host call made on either extra input.
            EXPECT_EQ(entry.find("(in"), std::string::npos) << entry;
        }
    }
}

// Tells host calls that only ask for class, size or complexity from those that fetch data, create
// or fail. Some of these queries also occur in the main part of a valid call, so a query alone
// does not mark where the checks end.
bool isQuery(const std::string& entry) {
    for (const char* q : {"mxIsDouble(", "mxIsSparse(", "mxIsComplex(", "mxGetNumberOfElements(",
                          "mxGetM(", "mxIsNumeric(", "mxIsLogical(", "mxIsChar(",
                          "mxGetClassName("}) {
        // Searching backwards from position 0 can match only at the start of the entry. The
        // parenthesis in each name keeps a longer function name with the same beginning from
        // matching.
        if (entry.rfind(q, 0) == 0) return true;
    }
    return false;
}

// After the checks (queries only), a valid call makes exactly these host
// calls in this order. The interleaved flavour makes its result as an empty
// complex array given mxMalloc'd pairs (frees the storage that replaces)
// and then its shape, and never reaches for split storage.
TEST_P(Gateway, HostCallOrder) {
    struct Case {
        std::size_t xRows, xCols;
        bool complex;
        std::size_t binCount;
        bool complexBins;
        Strings split, interleaved;
    };
    // A pair takes 16 bytes, so 3 bins ask for mxMalloc(48) and 2 bins for mxMalloc(32). With no
    // bins the request is still one pair, 16 bytes, and not zero. The shape is set after the
    // storage: 1 x 3 for the one-row signal, 2 x 1 for the three-row one, 0 x 1 for the 2 x 2
    // signal without bins.
    const Case cases[] = {
        {1, 4, false, 3, false,
         {"mxGetNumberOfElements(x)", "mxGetPr(bins)", "mxGetNumberOfElements(bins)", "mxGetM(x)",
          "mxCreateDoubleMatrix(1,3,mxCOMPLEX)=new1", "mxIsComplex(x)", "mxGetPr(x)",
          "mxGetPr(new1)", "mxGetPi(new1)"},
         {"mxGetNumberOfElements(x)", "mxIsComplex(bins)", "mxGetDoubles(bins)",
          "mxGetNumberOfElements(bins)", "mxGetM(x)", "mxCreateDoubleMatrix(0,0,mxCOMPLEX)=new1",
          "mxMalloc(48)", "mxGetComplexDoubles(new1)", "mxSetComplexDoubles(new1)",
          "mxGetComplexDoubles(new1)", "mxFree", "mxSetM(new1,1)", "mxSetN(new1,3)",
          "mxIsComplex(x)", "mxGetDoubles(x)", "mxGetComplexDoubles(new1)"}},
        {3, 2, true, 2, true,
         {"mxGetNumberOfElements(x)", "mxGetPr(bins)", "mxGetNumberOfElements(bins)", "mxGetM(x)",
          "mxCreateDoubleMatrix(2,1,mxCOMPLEX)=new1", "mxIsComplex(x)", "mxGetPr(x)",
          "mxGetPi(x)", "mxGetPr(new1)", "mxGetPi(new1)"},
         {"mxGetNumberOfElements(x)", "mxIsComplex(bins)", "mxGetComplexDoubles(bins)",
          "mxGetNumberOfElements(bins)", "mxGetM(x)", "mxCreateDoubleMatrix(0,0,mxCOMPLEX)=new1",
          "mxMalloc(32)", "mxGetComplexDoubles(new1)", "mxSetComplexDoubles(new1)",
          "mxGetComplexDoubles(new1)", "mxFree", "mxSetM(new1,2)", "mxSetN(new1,1)",
          "mxIsComplex(x)", "mxGetComplexDoubles(x)", "mxGetComplexDoubles(new1)"}},
        {1, 4, false, 0, false,
         {"mxGetNumberOfElements(x)", "mxGetPr(bins)", "mxGetNumberOfElements(bins)", "mxGetM(x)",
          "mxCreateDoubleMatrix(1,0,mxCOMPLEX)=new1", "mxIsComplex(x)", "mxGetPr(x)",
          "mxGetPr(new1)", "mxGetPi(new1)"},
         {"mxGetNumberOfElements(x)", "mxIsComplex(bins)", "mxGetDoubles(bins)",
          "mxGetNumberOfElements(bins)", "mxGetM(x)", "mxCreateDoubleMatrix(0,0,mxCOMPLEX)=new1",
          "mxMalloc(16)", "mxGetComplexDoubles(new1)", "mxSetComplexDoubles(new1)",
          "mxGetComplexDoubles(new1)", "mxFree", "mxSetM(new1,1)", "mxSetN(new1,0)",
          "mxIsComplex(x)", "mxGetDoubles(x)", "mxGetComplexDoubles(new1)"}},
        {2, 2, true, 0, false,
         {"mxGetNumberOfElements(x)", "mxGetPr(bins)", "mxGetNumberOfElements(bins)", "mxGetM(x)",
          "mxCreateDoubleMatrix(0,1,mxCOMPLEX)=new1", "mxIsComplex(x)", "mxGetPr(x)",
          "mxGetPi(x)", "mxGetPr(new1)", "mxGetPi(new1)"},
         {"mxGetNumberOfElements(x)", "mxIsComplex(bins)", "mxGetDoubles(bins)",
          "mxGetNumberOfElements(bins)", "mxGetM(x)", "mxCreateDoubleMatrix(0,0,mxCOMPLEX)=new1",
          "mxMalloc(16)", "mxGetComplexDoubles(new1)", "mxSetComplexDoubles(new1)",
          "mxGetComplexDoubles(new1)", "mxFree", "mxSetM(new1,0)", "mxSetN(new1,1)",
          "mxIsComplex(x)", "mxGetComplexDoubles(x)", "mxGetComplexDoubles(new1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.xRows << "x" << c.xCols
                                        << (c.complex ? " complex" : " real") << ", "
                                        << c.binCount << (c.complexBins ? " complex" : "")
                                        << " bins");
        const ArrayPtr x = signal(c.xRows, c.xCols, c.complex);
        const ArrayPtr bins =
            c.complexBins ? labelled(standin::createComplex(1, c.binCount,
                                                            std::vector<double>(c.binCount, 2),
                                                            std::vector<double>(c.binCount, 1)),
                                     "bins")
                          : binList(1, c.binCount);
        // The inputs are built before this, so the log holds only what the module call itself
        // does.
        standin::clearCallLog();
        ASSERT_TRUE(module().call(1, {x.get(), bins.get()}).ok);
        const Strings& calls = flavour == Storage::Split ? c.split : c.interleaved;
        const Strings log = standin::callLog();
        // Has to come before the subtraction: with a shorter log the unsigned difference would
        // wrap to a huge number and the iterators below would run past the end.
        ASSERT_GE(log.size(), calls.size());
        const std::size_t checks = log.size() - calls.size();
        // The fixed sequence is matched against the tail of the log. The number of checks before
        // it may change without touching the table, as long as each of them is a query.
        EXPECT_EQ(Strings(log.begin() + checks, log.end()), calls);
        for (std::size_t i = 0; i < checks; ++i) EXPECT_TRUE(isQuery(log[i])) << log[i];
    }
}

// A bad call raises the host error before anything is read or created, and
// leaves no array behind.
TEST_P(Gateway, RejectsBadCallsWithHostErrors) {
    struct Case {
        std::string what;
        // A function and not ready arrays, so each case builds its inputs only when its turn
        // comes, and they are gone again before the next case counts arrays.
        std::function<std::vector<ArrayPtr>()> inputs;
        std::string id;
        std::string message;  // part of the message, or all of it when whole
        int nlhs = 1;
        bool whole = false;
    };
    const auto validInputs = [] {
        std::vector<ArrayPtr> in;
        in.push_back(signal(1, 4, false));
        in.push_back(binList(1, 2));
        return in;
    };
    // The case with no inputs and two outputs breaks two rules and must report the inputs, which
    // fixes the order of those two checks. An empty x is an error only when there are bins to
    // evaluate; without bins it is a valid call.
    std::vector<Case> cases = {
        {"two outputs", validInputs, "dftpick:nargout", "expected at most one output", 2},
        {"three outputs", validInputs, "dftpick:nargout", "expected at most one output", 3},
        {"no inputs, two outputs", [] { return std::vector<ArrayPtr>(); }, "dftpick:nargin",
         "expected two inputs", 2},
        {"no inputs", [] { return std::vector<ArrayPtr>(); }, "dftpick:nargin",
         "expected two inputs"},
        {"one input",
         [] {
             std::vector<ArrayPtr> in;
             in.push_back(signal(1, 4, false));
             return in;
         },
         "dftpick:nargin", "expected two inputs"},
        {"empty x, one bin",
         [] {
             std::vector<ArrayPtr> in;
             in.push_back(signal(0, 0, false));
             in.push_back(binList(1, 1));
             return in;
         },
         "dftpick:emptySignal", "x is empty"},
        {"0x5 x, two bins",
         [] {
             std::vector<ArrayPtr> in;
             in.push_back(signal(0, 5, true));
             in.push_back(binList(2, 1));
             return in;
         },
         "dftpick:emptySignal", "x is empty"},
    };
    // The advice fits the class: a conversion where one works, and for
    // what double() cannot convert, only what is needed.
    struct WrongClass {
        ArrayClass cls;
        std::string id;
        std::string message;  // with N for the input's name
    };
    const WrongClass wrongClasses[] = {
        {ArrayClass::Single, "dftpick:notDouble",
         "N must be a full double array, not single; convert it with double(N)"},
        {ArrayClass::Int32, "dftpick:notDouble",
         "N must be a full double array, not int32; convert it with double(N)"},
        {ArrayClass::Uint8, "dftpick:notDouble",
         "N must be a full double array, not uint8; convert it with double(N)"},
        {ArrayClass::Logical, "dftpick:notDouble",
         "N must be a full double array, not logical; convert it with double(N)"},
        {ArrayClass::SparseLogical, "dftpick:notDouble",
         "N must be a full double array, not sparse logical; convert it with full(double(N))"},
        {ArrayClass::Char, "dftpick:notDouble",
         "N is text (char), not a numeric array; if its character codes are meant, convert it "
         "with double(N)"},
        {ArrayClass::Cell, "dftpick:notDouble",
         "N must be a numeric array (a full double array), not of class cell"},
        {ArrayClass::Struct, "dftpick:notDouble",
         "N must be a numeric array (a full double array), not of class struct"},
        {ArrayClass::FunctionHandle, "dftpick:notDouble",
         "N must be a numeric array (a full double array), not of class function_handle"},
        {ArrayClass::SparseDouble, "dftpick:sparse",
         "N must be a full double array, not sparse; convert it with full(N)"},
    };
    for (const WrongClass& w : wrongClasses) {
        // Each class is tried once as x and once as bins, so the ten classes add twenty cases to
        // the seven above.
        for (int bad : {0, 1}) {
            const std::string name = bad == 0 ? "x" : "bins";
            std::string message = "dftpick: " + w.message;
            // Replaces one N per pass and ends because neither "x" nor "bins" contains a capital
            // N. The sparse double case for bins becomes "dftpick: bins must be a full double
            // array, not sparse; convert it with full(bins)". A message in the table can therefore
            // use a capital N for the input's name only.
            for (std::size_t at; (at = message.find('N')) != std::string::npos;) {
                message.replace(at, 1, name);
            }
            const ArrayClass cls = w.cls;
            cases.push_back({name + " of class " + standin::className(cls),
                             [cls, bad, name] {
                                 std::vector<ArrayPtr> in;
                                 in.push_back(signal(1, 4, false));
                                 in.push_back(binList(1, 2));
                                 // Only one of two valid inputs is replaced, so the class is the
                                 // single reason for the error and the message has to name the
                                 // right input.
                                 in[bad] = labelled(standin::createArray(cls, 1, 2), name);
                                 return in;
                             },
                             w.id, message, 1, true});
        }
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the inputs alive until the end of the pass. The list passed to the module holds
        // plain pointers into it.
        const std::vector<ArrayPtr> owned = c.inputs();
        std::vector<const mxArray*> in;
        for (const ArrayPtr& a : owned) in.push_back(a.get());
        // Both counts are taken after the inputs exist. The total shows an array that was created
        // and destroyed again, which the number of live arrays alone would miss.
        const std::size_t created = standin::arraysCreated();
        const std::size_t live = standin::liveArrays();
        standin::clearCallLog();
        const standin::CallResult r = module().call(c.nlhs, in);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorId, c.id);
        if (c.whole) {
            EXPECT_EQ(r.errorMessage, c.message);
        } else {
            EXPECT_NE(r.errorMessage.find(c.message), std::string::npos) << r.errorMessage;
        }
        for (const ArrayPtr& slot : r.slots) EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(standin::arraysCreated(), created);
        EXPECT_EQ(standin::liveArrays(), live);
        const Strings log = standin::callLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "mexErrMsgIdAndTxt(" + c.id + ")");
        // Everything before the final error entry must be a query. The bound is written as i + 1
        // so that it does not subtract from an unsigned size.
        for (std::size_t i = 0; i + 1 < log.size(); ++i) EXPECT_TRUE(isQuery(log[i])) << log[i];
    }
}

// Either step of making the result may fail: the array (both flavours) or
// the interleaved flavour's storage for the pairs, after which the module
// destroys the empty array itself.
TEST_P(Gateway, ReportsAResultThatCannotBeCreated) {
    for (bool mallocFails : {false, true}) {
        // The split flavour makes its result with one create call and no mxMalloc, so there is no
        // second step that could fail.
        if (mallocFails && flavour == Storage::Split) continue;
        // One row and three rows cover both result shapes, 1 x 3 and 3 x 1, and the three-row
        // signal is complex.
        for (std::size_t rows : {1, 3}) {
            SCOPED_TRACE(testing::Message() << (mallocFails ? "mxMalloc" : "mxCreateDoubleMatrix")
                                            << " fails, " << rows << " rows");
            const ArrayPtr x = signal(rows, 4, rows == 3);
            const ArrayPtr bins = binList(1, 3);
            const std::size_t created = standin::arraysCreated();
            const std::size_t live = standin::liveArrays();
            // Exactly one of the two switches is on, so each pass tests one step. They are turned
            // on only after the inputs are made, since those must not fail.
            standin::setCreateFails(!mallocFails);
            standin::setMallocFails(mallocFails);
            standin::clearCallLog();
            const standin::CallResult r = module().call(1, {x.get(), bins.get()});
            // Turned off before the first check, so that nothing after the call runs with a
            // failing host.
            standin::setCreateFails(false);
            standin::setMallocFails(false);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.errorId, "dftpick:outOfMemory");
            EXPECT_NE(r.errorMessage.find("result"), std::string::npos) << r.errorMessage;
            EXPECT_EQ(r.slots[0], nullptr);
            // When mxMalloc fails, the empty array has already been created, so the total rises by
            // one while the live count returns to its old value.
            EXPECT_EQ(standin::arraysCreated() - created, mallocFails ? 1u : 0u);
            EXPECT_EQ(standin::liveArrays(), live);
            const Strings log = standin::callLog();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), "mexErrMsgIdAndTxt(dftpick:outOfMemory)");
            if (mallocFails) {
                ASSERT_GE(log.size(), 2u);
                EXPECT_EQ(log[log.size() - 2], "mxDestroyArray(new1)");
            }
            // Nothing is read from the signal once creation has failed.
            for (const std::string& entry : log) {
                // Only x is named for mxGetPr and the interleaved readers, because the bins are
                // fetched before the result is created. mxGetPi has no argument because it must
                // not appear for any array at this point.
                for (const char* read : {"mxGetPr(x)", "mxGetPi", "mxGetDoubles(x)",
                                         "mxGetComplexDoubles(x)"}) {
                    EXPECT_EQ(entry.find(read), std::string::npos) << entry;
                }
            }
        }
    }
}

// Long calls look for a user interrupt every millisecond or so of work:
// between parts of the bins, and within the recursion of a long signal, so
// that 2^19 samples look several times even for a single block of bins.
// At one sample, every bin's sine, cosine and set-up count as work too.
class Interrupt : public Gateway {
protected:
    // An interrupt that was armed but not yet taken would strike a call in a later test, so it is
    // withdrawn before the shared clean-up.
    void TearDown() override {
        standin::cancelInterrupt();
        Gateway::TearDown();
    }
    static constexpr std::size_t longSignal = std::size_t{1} << 19;
};

INSTANTIATE_TEST_SUITE_P(Storage, Interrupt,
                         ::testing::Values(Storage::Split, Storage::Interleaved), storageName);

TEST_P(Interrupt, BatchesGiveTheBitsOfOneCall) {
    struct Case {
        std::size_t rows, cols;
        bool complex;
        std::size_t bins;
        bool looks;  // more than one look
    };
    // Length and number of bins both decide: 64 samples at 200 bins need a single look, while 2^19
    // samples need several even for one bin. At one sample, 4000 bins stay within one look and
    // 2^18 do not. The count of blockBins + 1 goes just past a full block, on a two-row signal
    // that gives a column result.
    const Case cases[] = {
        {1, longSignal, false, 200, true},
        {longSignal, 1, true, 201, true},
        {2, longSignal / 2, true, dftpick::blockBins + 1, true},
        {1, 64, false, 200, false},
        {1, longSignal, false, dftpick::blockBins, true},
        {1, longSignal, true, 1, true},
        {1, longSignal, false, 0, false},
        {1, 1, false, 1 << 18, true},
        {1, 1, true, 4000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.rows << "x" << c.cols
                                        << (c.complex ? " complex" : " real") << ", " << c.bins
                                        << " bins");
        const ArrayPtr x = signal(c.rows, c.cols, c.complex);
        const ArrayPtr bins = binList(1, c.bins);
        // The counter keeps running from call to call, so only its growth during this call counts.
        const std::size_t polls = standin::interruptPolls();
        const standin::CallResult r = module().call(1, {x.get(), bins.get()});
        ASSERT_TRUE(r.ok) << r.errorId;
        expectCoreValues(x.get(), bins.get(), r.slots[0].get());
        // Looks before the first bin; none without bins.
        const std::size_t asked = standin::interruptPolls() - polls;
        // Together these two checks allow three outcomes: no look without bins, exactly one for a
        // short call, and at least two for a long one.
        EXPECT_EQ(asked > 1, c.looks);
        EXPECT_EQ(asked == 0, c.bins == 0);
    }
}

TEST_P(Interrupt, EndsTheCallWithAnErrorAndLeavesNothing) {
    // Blocks of bins, and a lone bin (a path of its own), over a long signal.
    struct Case {
        bool complex;
        std::size_t k;
    };
    for (const Case& c : {Case{false, 400}, Case{true, 400}, Case{false, 1}, Case{true, 1}}) {
        const bool complex = c.complex;
        const std::size_t k = c.k;
        const ArrayPtr x = signal(1, longSignal, complex);
        const ArrayPtr bins = binList(1, k);
        // Zero covers a stop before any work, the others a stop after the call has begun. With a
        // lone bin there is no gap between bins, so its later looks must come from within the
        // recursion over the samples.
        for (std::size_t after : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << (complex ? "complex" : "real") << ", " << k
                                            << " bins, interrupt after " << after << " polls");
            // Taken after the inputs are made and before the interrupt is armed. expectInterrupted
            // is given both as starting values.
            const std::size_t live = standin::liveArrays();
            const std::size_t polls = standin::interruptPolls();
            standin::interruptAfterPolls(after);
            standin::clearCallLog();
            const standin::CallResult r = module().call(1, {x.get(), bins.get()});
            gatewaytest::expectInterrupted(r, "dftpick", live, polls, after);
            const Strings log = standin::callLog();
            ASSERT_FALSE(log.empty());
            // The error must be the last host call, so whatever the module has to release must be
            // released before it.
            EXPECT_EQ(log.back(), "mexErrMsgIdAndTxt(dftpick:interrupted)");

            // The interrupt is taken: the next call runs whole and right.
            const standin::CallResult next = module().call(1, {x.get(), bins.get()});
            ASSERT_TRUE(next.ok) << next.errorId;
            expectCoreValues(x.get(), bins.get(), next.slots[0].get());
        }
    }
}

}  // namespace

// The stand-in array library: the functions of mex.h that modules call, and
// the host side of host.h. Arrays are plain structures with separate real
// and imaginary storage in column-major order, as a host keeps them.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "mex.h"

struct mxArray_tag {
    standin::ArrayClass cls = standin::ArrayClass::Double;
    std::size_t rows = 0;
    std::size_t cols = 0;
    bool complex = false;
    std::vector<double> re;            // double and sparse double
    std::vector<double> im;            // complex only
    std::vector<unsigned char> bytes;  // the other numeric classes, char, logical
    std::string label;
};

namespace standin {
namespace {

// A host error on its way from mexErrMsgIdAndTxt back to invokeGateway.
// Only this library throws and catches it.
struct HostError {
    std::string id;
    std::string message;
};

struct LibraryState {
    bool logOn = false;
    std::vector<std::string> log;
    std::size_t newCount = 0;  // names of module-created arrays, since clearCallLog
    bool createFails = false;
    std::size_t created = 0;
    std::size_t live = 0;
    std::vector<mxArray*>* createdInCall = nullptr;  // set while a module runs
    CreateObserver createObserver = nullptr;
    bool interruptArmed = false;
    std::size_t pollsBeforeInterrupt = 0;
    std::size_t polls = 0;
};

LibraryState& state() {
    static LibraryState s;
    return s;
}

std::string nameOf(const mxArray* a) {
    if (a == nullptr) return "null";
    return a->label.empty() ? "?" : a->label;
}

void record(const char* function, const mxArray* a) {
    LibraryState& s = state();
    if (s.logOn) s.log.push_back(std::string(function) + "(" + nameOf(a) + ")");
}

std::size_t elementBytes(ArrayClass c) {
    switch (c) {
        case ArrayClass::Single:
        case ArrayClass::Int32: return 4;
        case ArrayClass::Char: return 2;
        case ArrayClass::Uint8:
        case ArrayClass::Logical: return 1;
        default: return 0;
    }
}

bool holdsDoubles(ArrayClass c) {
    return c == ArrayClass::Double || c == ArrayClass::SparseDouble;
}

// Null when rows * cols overflows or the storage cannot be had.
mxArray* newArray(ArrayClass c, std::size_t rows, std::size_t cols, bool complex, double fill) {
    if (cols != 0 && rows > std::numeric_limits<std::size_t>::max() / cols) return nullptr;
    const std::size_t n = rows * cols;
    try {
        auto* a = new mxArray_tag;
        a->cls = c;
        a->rows = rows;
        a->cols = cols;
        a->complex = complex && holdsDoubles(c);
        if (holdsDoubles(c)) {
            a->re.assign(n, fill);
            if (a->complex) a->im.assign(n, fill);
        } else if (elementBytes(c) != 0) {
            if (n > std::numeric_limits<std::size_t>::max() / elementBytes(c)) {
                delete a;
                return nullptr;
            }
            a->bytes.assign(n * elementBytes(c), 0);
        }
        ++state().live;
        return a;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

}  // namespace

const char* className(ArrayClass c) {
    switch (c) {
        case ArrayClass::Double: return "double";
        case ArrayClass::SparseDouble: return "sparse double";
        case ArrayClass::Single: return "single";
        case ArrayClass::Int32: return "int32";
        case ArrayClass::Uint8: return "uint8";
        case ArrayClass::Char: return "char";
        case ArrayClass::Logical: return "logical";
        case ArrayClass::Cell: return "cell";
        case ArrayClass::Struct: return "struct";
    }
    return "?";
}

mxArray* createDouble(std::size_t rows, std::size_t cols, const std::vector<double>& re) {
    if (re.size() != rows * cols) return nullptr;
    mxArray* a = newArray(ArrayClass::Double, rows, cols, false, 0.0);
    if (a != nullptr) a->re = re;
    return a;
}

mxArray* createComplex(std::size_t rows, std::size_t cols, const std::vector<double>& re,
                       const std::vector<double>& im) {
    if (re.size() != rows * cols || im.size() != rows * cols) return nullptr;
    mxArray* a = newArray(ArrayClass::Double, rows, cols, true, 0.0);
    if (a != nullptr) {
        a->re = re;
        a->im = im;
    }
    return a;
}

mxArray* createArray(ArrayClass c, std::size_t rows, std::size_t cols, bool complex) {
    return newArray(c, rows, cols, complex, 0.0);
}

void destroyArray(mxArray* a) {
    if (a == nullptr) return;
    --state().live;
    delete a;
}

ArrayClass classOf(const mxArray* a) { return a->cls; }
std::size_t rowsOf(const mxArray* a) { return a->rows; }
std::size_t colsOf(const mxArray* a) { return a->cols; }
bool isComplex(const mxArray* a) { return a->complex; }
std::vector<double> realPart(const mxArray* a) { return a->re; }
std::vector<double> imagPart(const mxArray* a) { return a->im; }

void setLabel(mxArray* a, std::string label) { a->label = std::move(label); }

void setCallLog(bool on) { state().logOn = on; }

void clearCallLog() {
    state().log.clear();
    state().newCount = 0;
}

std::vector<std::string> callLog() { return state().log; }

void setCreateFails(bool fail) { state().createFails = fail; }

void setCreateObserver(CreateObserver observer) { state().createObserver = observer; }

void interruptAfterPolls(std::size_t polls) {
    state().interruptArmed = true;
    state().pollsBeforeInterrupt = polls;
}

void cancelInterrupt() { state().interruptArmed = false; }

std::size_t interruptPolls() { return state().polls; }

std::size_t arraysCreated() { return state().created; }
std::size_t liveArrays() { return state().live; }

bool invokeGateway(MexFunction fn, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                   std::string* errorId, std::string* errorMessage) {
    const int slots = nlhs > 1 ? nlhs : 1;
    for (int i = 0; i < slots; ++i) plhs[i] = nullptr;
    std::vector<mxArray*> created;
    state().createdInCall = &created;
    bool returned = true;
    try {
        fn(nlhs, plhs, nrhs, prhs);
    } catch (HostError& e) {
        returned = false;
        if (errorId != nullptr) *errorId = std::move(e.id);
        if (errorMessage != nullptr) *errorMessage = std::move(e.message);
    }
    state().createdInCall = nullptr;

    // The host owns what the module created: it keeps the results and frees
    // the rest, and after an error it frees everything.
    for (mxArray* a : created) {
        bool kept = false;
        for (int i = 0; returned && i < slots; ++i) kept = kept || plhs[i] == a;
        if (!kept) destroyArray(a);
    }
    if (!returned) {
        for (int i = 0; i < slots; ++i) plhs[i] = nullptr;
    }
    return returned;
}

}  // namespace standin

using standin::record;
using standin::state;

extern "C" {

size_t mxGetNumberOfElements(const mxArray* a) {
    record("mxGetNumberOfElements", a);
    return a == nullptr ? 0 : a->rows * a->cols;
}

size_t mxGetM(const mxArray* a) {
    record("mxGetM", a);
    return a == nullptr ? 0 : a->rows;
}

double* mxGetPr(const mxArray* a) {
    record("mxGetPr", a);
    if (a == nullptr || a->re.empty()) return nullptr;
    return const_cast<double*>(a->re.data());
}

double* mxGetPi(const mxArray* a) {
    record("mxGetPi", a);
    if (a == nullptr || a->im.empty()) return nullptr;
    return const_cast<double*>(a->im.data());
}

int mxIsComplex(const mxArray* a) {
    record("mxIsComplex", a);
    return a != nullptr && a->complex;
}

int mxIsDouble(const mxArray* a) {
    record("mxIsDouble", a);
    return a != nullptr && standin::holdsDoubles(a->cls);
}

int mxIsSparse(const mxArray* a) {
    record("mxIsSparse", a);
    return a != nullptr && a->cls == standin::ArrayClass::SparseDouble;
}

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity flag) {
    standin::LibraryState& s = state();
    if (s.createObserver != nullptr) s.createObserver(true);
    mxArray* a = nullptr;
    if (!s.createFails) {
        // Deliberately not zero-filled (the module must not rely on the
        // initial contents): a NaN with a recognisable payload, so any
        // element left unwritten shows up in a test.
        double unwritten;
        const std::uint64_t bits = 0x7ff8'0000'dead'beefULL;
        std::memcpy(&unwritten, &bits, sizeof unwritten);
        a = standin::newArray(standin::ArrayClass::Double, rows, cols, flag == mxCOMPLEX,
                              unwritten);
    }
    if (a != nullptr) {
        ++s.created;
        a->label = "new" + std::to_string(++s.newCount);
        if (s.createdInCall != nullptr) s.createdInCall->push_back(a);
    }
    if (s.logOn) {
        s.log.push_back("mxCreateDoubleMatrix(" + std::to_string(rows) + "," +
                        std::to_string(cols) + "," +
                        (flag == mxCOMPLEX ? "mxCOMPLEX" : "mxREAL") + ")=" + standin::nameOf(a));
    }
    if (s.createObserver != nullptr) s.createObserver(false);
    return a;
}

int mexIsInterruptPending(void) {
    standin::LibraryState& s = state();
    ++s.polls;
    if (!s.interruptArmed) return 0;
    if (s.pollsBeforeInterrupt > 0) {
        --s.pollsBeforeInterrupt;
        return 0;
    }
    s.interruptArmed = false;
    return 1;
}

void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (state().logOn) state().log.push_back(std::string("mexErrMsgIdAndTxt(") + id + ")");
    throw standin::HostError{id, message};
}

}  // extern "C"

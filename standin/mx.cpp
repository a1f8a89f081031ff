// The stand-in array library, libmx: the mx* functions of mex.h that modules
// call, the host side of host.h, and underneath libmex's functions (see
// library.h). Arrays are plain structures in column-major
// order, as a host keeps them, in either storage: split (separate real and
// imaginary vectors) or interleaved (one malloc'd block of doubles, pairs
// for a complex array), so a block from mxMalloc can become an array's storage.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Keeps the state behind both libraries in one LibraryState: the call log, the failure switches,
// the counters, the interrupt and the memory a module holds. Arrays come from newArray, whether a
// host function or a module's creator asks, but only a module's are labelled, counted as created
// and listed for the running call. runGateway opens that list, runs the entry point, checks the
// results, then frees what was not returned. The mx* functions log their call first and act
// afterwards, so a call that raises an error still shows in the log.
#define DFTPICK_STANDIN_LIBRARY 1  // mex.h declares both storage flavours' functions
#include "host.h"
#include "library.h"
#include "mex.h"

// The class and storage decide which member holds the elements: re and im for split doubles, data
// for interleaved doubles, bytes for single, int32, uint8, char and logical. Cells, structs and
// function handles have a shape but no element storage. There is no destructor for data, so an
// array with interleaved storage must end in freeArray, not in a plain delete.
struct mxArray_tag {
    standin::ArrayClass cls = standin::ArrayClass::Double;
    standin::Storage storage = standin::Storage::Split;
    std::size_t rows = 0;
    std::size_t cols = 0;               // the product of dims[1..]
    std::vector<std::size_t> dims{0, 0};  // at least two; rows is dims[0]
    bool complex = false;
    std::vector<double> re;  // split storage: double and sparse double
    std::vector<double> im;  // split storage: complex only
    double* data = nullptr;  // interleaved storage (malloc'd): elements, or pairs when complex
    // The real capacity of data in doubles, kept apart from the shape because mxSetM, mxSetN and
    // mxSetDimensions change the shape alone. storageFits compares the two.
    std::size_t dataDoubles = 0;
    std::vector<unsigned char> bytes;  // the other numeric classes, char, logical
    std::string label;
};

namespace standin {
namespace {

// A host error on its way from mexErrMsgIdAndTxt (or the library's own
// checks) back to invokeGateway. Only this library throws and catches it.
struct HostError {
    // Copies, since the text a module passes may sit in a stack buffer that is gone once the error
    // unwinds, as in mexErrMsgIdAndTxt.
    std::string id;
    std::string message;
};

struct LibraryState {
    Storage storage = Storage::Split;  // of arrays the host makes
    bool logOn = false;
    std::vector<std::string> log;
    std::size_t newCount = 0;  // names of module-created arrays, since clearCallLog
    bool createFails = false;
    bool mallocFails = false;
    std::size_t created = 0;
    std::size_t live = 0;
    std::size_t stray = 0;
    // Points at a local vector of runGateway. Null outside a call, when a created array goes on no
    // list and nobody frees it for the caller.
    std::vector<mxArray*>* createdInCall = nullptr;  // set while a module runs
    std::map<void*, std::size_t> blocks;  // mxMalloc blocks not yet freed or adopted: bytes
    CreateObserver createObserver = nullptr;
    bool interruptArmed = false;
    // Counts down in pollInterrupt and has a meaning only while interruptArmed is set.
    std::size_t pollsBeforeInterrupt = 0;
    std::size_t polls = 0;
};

LibraryState& state() {
    // Built on first use, so a caller running during static initialisation finds it ready. Nothing
    // here takes a lock: calls have to come from one thread at a time.
    static LibraryState s;
    return s;
}

// Brackets a library function that allocates or frees, for the observer.
struct Observed {
    Observed() {
        if (state().createObserver != nullptr) state().createObserver(true);
    }
    ~Observed() {
        // Runs also while a host error unwinds through the function, so the observer hears of the
        // exit on that path too.
        if (state().createObserver != nullptr) state().createObserver(false);
    }
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;
};

std::string nameOf(const mxArray* a) {
    // The text "null" is what makes a failed creation read as "=null" in the log.
    if (a == nullptr) return "null";
    return a->label.empty() ? "?" : a->label;
}

// Log lines are built only while the log is on: a test counting
// allocations sees none of the library's bookkeeping outside its creators.
bool logging() { return state().logOn; }

void logLine(const std::string& line) {
    LibraryState& s = state();
    if (s.logOn) s.log.push_back(line);
}

void record(const char* function, const mxArray* a) {
    if (logging()) logLine(std::string(function) + "(" + nameOf(a) + ")");
}

[[noreturn]] void hostError(const std::string& id, const std::string& message) {
    // Logged before the throw, so the log ends with the library's own error after the call that
    // caused it. Errors a module raises are logged by raiseHostError under another name.
    logLine("hostError(" + id + ")");
    throw HostError{id, message};
}

// Zero means that newArray gives the class no bytes: doubles live in re, im or data, and cells,
// structs and function handles hold nothing.
std::size_t elementBytes(ArrayClass c) {
    switch (c) {
        case ArrayClass::Single:
        case ArrayClass::Int32: return 4;
        case ArrayClass::Char: return 2;
        case ArrayClass::Uint8:
        case ArrayClass::Logical:
        case ArrayClass::SparseLogical: return 1;
        default: return 0;
    }
}

bool holdsDoubles(ArrayClass c) {
    return c == ArrayClass::Double || c == ArrayClass::SparseDouble;
}

// What the library fills storage with that the module is to write: a NaN
// with a recognisable payload, so any element left unwritten shows up in a
// test (the module must not rely on the initial contents).
double unwritten() {
    double v;
    const std::uint64_t bits = 0x7ff8'0000'dead'beefULL;
    // Copying the bits keeps the payload; converting the integer to double would give a large
    // ordinary number instead.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void fillUnwritten(void* p, std::size_t bytes) {
    const double v = unwritten();
    auto* out = static_cast<unsigned char*>(p);
    // Writes whole doubles only: of 20 bytes the first 16 are filled and the last 4 stay as malloc
    // left them. memcpy is used because the block has no element type yet.
    for (std::size_t i = 0; i + sizeof v <= bytes; i += sizeof v) std::memcpy(out + i, &v, sizeof v);
}

// Doubles the storage of a double array must hold for its shape.
std::size_t doublesNeeded(const mxArray* a) {
    // May wrap for a huge shape, so storageFits rules that out first. A 2x3 complex array needs 12
    // doubles, a real one 6.
    const std::size_t n = a->rows * a->cols;
    return a->complex ? 2 * n : n;
}

bool storageFits(const mxArray* a) {
    // Only interleaved doubles are measured here; split arrays and the other classes pass.
    if (!holdsDoubles(a->cls) || a->storage == Storage::Split) return true;
    // mxSetM and mxSetN accept any size, so the product is tested by division before it is formed.
    // Halving the limit leaves room for the factor of two of complex pairs.
    if (a->cols != 0 && a->rows > std::numeric_limits<std::size_t>::max() / 2 / a->cols) {
        return false;
    }
    return a->dataDoubles >= doublesNeeded(a);
}

// Null when rows * cols overflows or the storage cannot be had.
mxArray* newArray(ArrayClass c, Storage storage, std::size_t rows, std::size_t cols, bool complex,
                  double fill) {
    // The same bound as in setDims and storageFits: rows * cols, and twice that for pairs, must
    // fit a size_t. A zero cols is tested first to avoid dividing by it.
    if (cols != 0 && rows > std::numeric_limits<std::size_t>::max() / 2 / cols) return nullptr;
    const std::size_t n = rows * cols;
    try {
        auto* a = new mxArray_tag;
        a->cls = c;
        a->storage = storage;
        a->rows = rows;
        a->cols = cols;
        a->dims = {rows, cols};
        // The complex flag is dropped for classes that do not hold doubles, so isComplex is false
        // for them whatever the caller asked.
        a->complex = complex && holdsDoubles(c);
        if (holdsDoubles(c) && storage == Storage::Interleaved) {
            // Storage of its own also when empty, as Octave gives it: a
            // module replacing it has to free it.
            a->dataDoubles = a->complex ? 2 * n : n;
            {
                // Beyond what a vector would allow, as the split storage below.
                if (a->dataDoubles > std::numeric_limits<std::ptrdiff_t>::max() / sizeof(double)) {
                    delete a;
                    return nullptr;
                }
                // malloc(0) may return null, so an empty array asks for one byte and null means
                // failure alone. The block has to come from malloc because freeArray, or mxFree
                // after the module detaches it, gives it to free.
                a->data = static_cast<double*>(
                    std::malloc(a->dataDoubles == 0 ? 1 : a->dataDoubles * sizeof(double)));
                if (a->data == nullptr) {
                    delete a;
                    return nullptr;
                }
                for (std::size_t i = 0; i < a->dataDoubles; ++i) a->data[i] = fill;
            }
        } else if (holdsDoubles(c)) {
            // The vectors report a size they cannot hold by throwing, which the handlers below
            // turn into null.
            a->re.assign(n, fill);
            if (a->complex) a->im.assign(n, fill);
        } else if (elementBytes(c) != 0) {
            if (n > std::numeric_limits<std::size_t>::max() / elementBytes(c)) {
                delete a;
                return nullptr;
            }
            // These classes start as zeros; fill applies to doubles only.
            a->bytes.assign(n * elementBytes(c), 0);
        }
        // Counted last, so the failure returns above leave the live count as it was. freeArray
        // takes it down again.
        ++state().live;
        return a;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

// The caller must already have taken the array off the running call's list, or runGateway would
// free it a second time. For split arrays data is null, which free ignores.
void freeArray(mxArray* a) {
    --state().live;
    std::free(a->data);
    delete a;
}

// Dimensions as the host keeps them: trailing ones beyond the second left
// out. False when their product does not fit a count.
bool setDims(mxArray* a, std::vector<std::size_t> dims) {
    while (dims.size() < 2) dims.push_back(1);
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    std::size_t cols = 1;
    bool zero = false;
    // Zeros are looked for first, because one makes the product 0 however large the other
    // dimensions are, and the overflow test below divides by each dimension.
    for (std::size_t i = 1; i < dims.size(); ++i) zero = zero || dims[i] == 0;
    for (std::size_t i = 1; i < dims.size() && !zero; ++i) {
        // For dims 4x3x5 the loop takes cols from 1 to 3 to 15, while rows stays 4.
        if (cols > std::numeric_limits<std::size_t>::max() / 2 / dims[i]) return false;
        cols *= dims[i];
    }
    if (zero) cols = 0;
    if (cols != 0 && dims[0] > std::numeric_limits<std::size_t>::max() / 2 / cols) return false;
    // Written only after the checks have passed, so a refused shape leaves the array unchanged.
    a->rows = dims[0];
    a->cols = cols;
    a->dims = std::move(dims);
    return true;
}

std::string dimsText(const std::vector<std::size_t>& dims) {
    std::string text;
    for (std::size_t d : dims) text += (text.empty() ? "" : "x") + std::to_string(d);
    return text;
}

mxArray* moduleCreate(Storage storage, mwSize rows, mwSize cols, mxComplexity flag) {
    LibraryState& s = state();
    const Observed observed;
    mxArray* a = nullptr;
    // The failure switch is tested here and in moduleCreateNumeric, not in newArray, so the host
    // can still make its inputs while a module's creations fail.
    if (!s.createFails) {
        a = newArray(ArrayClass::Double, storage, rows, cols, flag == mxCOMPLEX, unwritten());
    }
    if (a != nullptr) {
        ++s.created;
        // The number goes up only on success: a failed creation leaves no gap in new1, new2 and so
        // on.
        a->label = "new" + std::to_string(++s.newCount);
        // Puts the array in the running call's care: runGateway frees it unless it is returned,
        // and mxDestroyArray accepts it.
        if (s.createdInCall != nullptr) s.createdInCall->push_back(a);
    }
    if (!logging()) return a;
    logLine("mxCreateDoubleMatrix(" + std::to_string(rows) + "," + std::to_string(cols) + "," +
            (flag == mxCOMPLEX ? "mxCOMPLEX" : "mxREAL") + ")=" + nameOf(a));
    return a;
}

// The accessors of one storage flavour, on an array of the other, are a
// module built for the wrong host: raised, so no test passes by accident.
void requireStorage(const char* function, const mxArray* a, Storage want) {
    // Null and classes without doubles pass, and the accessors answer those themselves. On a
    // mismatch hostError throws, so the accessor never goes on to read the wrong member.
    if (a != nullptr && holdsDoubles(a->cls) && a->storage != want) {
        hostError("standin:storage", std::string(function) + " on an array in " +
                                         storageName(a->storage) + " storage");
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
        // Sparse classes have names of their own here for test messages; mxGetClassName turns them
        // into the element class.
        case ArrayClass::SparseLogical: return "sparse logical";
        case ArrayClass::Cell: return "cell";
        case ArrayClass::Struct: return "struct";
        case ArrayClass::FunctionHandle: return "function_handle";
    }
    return "?";
}

const char* storageName(Storage s) { return s == Storage::Split ? "split" : "interleaved"; }

void setStorage(Storage s) { state().storage = s; }
Storage hostStorage() { return state().storage; }

mxArray* createDouble(std::size_t rows, std::size_t cols, const std::vector<double>& re) {
    // A wrong element count gives null, the same answer as failed memory. newArray then checks the
    // product for overflow.
    if (re.size() != rows * cols) return nullptr;
    mxArray* a = newArray(ArrayClass::Double, state().storage, rows, cols, false, 0.0);
    if (a == nullptr) return nullptr;
    if (a->storage == Storage::Split) {
        a->re = re;
    } else if (!re.empty()) {
        std::memcpy(a->data, re.data(), re.size() * sizeof(double));
    }
    return a;
}

mxArray* createComplex(std::size_t rows, std::size_t cols, const std::vector<double>& re,
                       const std::vector<double>& im) {
    if (re.size() != rows * cols || im.size() != rows * cols) return nullptr;
    mxArray* a = newArray(ArrayClass::Double, state().storage, rows, cols, true, 0.0);
    if (a == nullptr) return nullptr;
    if (a->storage == Storage::Split) {
        a->re = re;
        a->im = im;
    } else {
        // Weaves the two vectors into pairs: element 3 goes to data[6] and data[7].
        for (std::size_t j = 0; j < re.size(); ++j) {
            a->data[2 * j] = re[j];
            a->data[2 * j + 1] = im[j];
        }
    }
    return a;
}

mxArray* createText(const std::string& text) {
    mxArray* a = newArray(ArrayClass::Char, state().storage, 1, text.size(), false, 0.0);
    if (a == nullptr) return nullptr;
    // Two bytes per character: "Hi" becomes 72, 0, 105, 0 in a 1x2 array. mxGetString reads the
    // even bytes back.
    for (std::size_t i = 0; i < text.size(); ++i) {
        a->bytes[2 * i] = static_cast<unsigned char>(text[i]);  // UTF-16, little end first
        a->bytes[2 * i + 1] = 0;
    }
    return a;
}

// Not on a call's list and not counted in arraysCreated, so the host has to destroy it, and a
// module that tries gets the standin:notYours error.
mxArray* createArray(ArrayClass c, std::size_t rows, std::size_t cols, bool complex) {
    return newArray(c, state().storage, rows, cols, complex, 0.0);
}

void destroyArray(mxArray* a) {
    if (a != nullptr) freeArray(a);
}

bool reshapeArray(mxArray* a, const std::vector<std::size_t>& dims) {
    // The shape is tried on a scratch array first, so a mismatch changes nothing. A 2x6 array
    // takes 3x2x2 (3 rows, 4 cols, 12 elements) and refuses 5x2 (10). The scratch array owns no
    // storage and is not counted as live.
    mxArray_tag shaped;
    if (!setDims(&shaped, dims) || shaped.rows * shaped.cols != a->rows * a->cols) return false;
    return setDims(a, dims);
}

std::vector<std::size_t> dimsOf(const mxArray* a) { return a->dims; }

ArrayClass classOf(const mxArray* a) { return a->cls; }
Storage storageOf(const mxArray* a) { return a->storage; }
std::size_t rowsOf(const mxArray* a) { return a->rows; }
std::size_t colsOf(const mxArray* a) { return a->cols; }
bool isComplex(const mxArray* a) { return a->complex; }

std::vector<double> realPart(const mxArray* a) {
    // The split vector is returned whole, at the length it was allocated with, even if a module
    // has since changed the shape. For classes without doubles it is empty.
    if (a->storage == Storage::Split || !holdsDoubles(a->cls)) return a->re;
    const std::size_t n = a->rows * a->cols;
    const std::size_t stride = a->complex ? 2 : 1;
    std::vector<double> re(n);
    // Stops at the end of the real storage and leaves the rest of the result 0, so an array whose
    // shape outgrew its block can still be looked at.
    for (std::size_t j = 0; j < n && stride * j < a->dataDoubles; ++j) re[j] = a->data[stride * j];
    return re;
}

std::vector<double> imagPart(const mxArray* a) {
    if (a->storage == Storage::Split || !holdsDoubles(a->cls)) return a->im;
    if (!a->complex) return {};
    const std::size_t n = a->rows * a->cols;
    std::vector<double> im(n);
    // With two complex elements but only 3 doubles stored, element 0 reads data[1], while element
    // 1 would need data[3] and stays 0.
    for (std::size_t j = 0; j < n && 2 * j + 1 < a->dataDoubles; ++j) im[j] = a->data[2 * j + 1];
    return im;
}

void elementOf(const mxArray* a, std::size_t j, double* re, double* im) {
    *re = 0.0;
    *im = 0.0;
    if (!holdsDoubles(a->cls)) return;
    if (a->storage == Storage::Split) {
        if (j < a->re.size()) *re = a->re[j];
        if (j < a->im.size()) *im = a->im[j];
        return;
    }
    const std::size_t stride = a->complex ? 2 : 1;
    // Each part is tested by itself, since a block with an odd number of doubles may hold an
    // element's real part without its imaginary one.
    if (stride * j < a->dataDoubles) *re = a->data[stride * j];
    if (a->complex && 2 * j + 1 < a->dataDoubles) *im = a->data[2 * j + 1];
}

void setLabel(mxArray* a, std::string label) { a->label = std::move(label); }

void setCallLog(bool on) { state().logOn = on; }

// Restarts the numbering together with the log. Arrays that already have a label keep it, so an
// older new1 and a later one can exist side by side.
void clearCallLog() {
    state().log.clear();
    state().newCount = 0;
}

std::vector<std::string> callLog() { return state().log; }

void setCreateFails(bool fail) { state().createFails = fail; }
void setMallocFails(bool fail) { state().mallocFails = fail; }

void setCreateObserver(CreateObserver observer) { state().createObserver = observer; }

// Calling it again replaces an interrupt still waiting. The count is used up by pollInterrupt.
void interruptAfterPolls(std::size_t polls) {
    state().interruptArmed = true;
    state().pollsBeforeInterrupt = polls;
}

void cancelInterrupt() { state().interruptArmed = false; }

std::size_t interruptPolls() { return state().polls; }

std::size_t arraysCreated() { return state().created; }
std::size_t liveArrays() { return state().live; }
std::size_t strayBlocks() { return state().stray; }

bool internal::runGateway(MexFunction fn, int nlhs, mxArray* plhs[], int nrhs,
                          const mxArray* prhs[], std::string* errorId, std::string* errorMessage) {
    LibraryState& s = state();
    // There is one slot even when nlhs is 0, so plhs must have room for it.
    const int slots = nlhs > 1 ? nlhs : 1;
    for (int i = 0; i < slots; ++i) plhs[i] = nullptr;
    std::vector<mxArray*> created;
    // From here on the module's creators add to this local list, and mxDestroyArray takes from it.
    s.createdInCall = &created;
    bool returned = true;
    std::string id, message;
    try {
        fn(nlhs, plhs, nrhs, prhs);
    } catch (HostError& e) {
        returned = false;
        id = std::move(e.id);
        message = std::move(e.message);
    }
    // The list is about to go out of scope, so creators must no longer reach it.
    s.createdInCall = nullptr;

    // A result the host cannot read past its storage.
    for (int i = 0; returned && i < slots; ++i) {
        if (plhs[i] != nullptr && !storageFits(plhs[i])) {
            returned = false;
            id = "standin:badResult";
            message = "output " + std::to_string(i + 1) + " (" + nameOf(plhs[i]) + ") is " +
                      std::to_string(plhs[i]->rows) + "x" + std::to_string(plhs[i]->cols) +
                      " but its storage holds " + std::to_string(plhs[i]->dataDoubles) +
                      " doubles";
        }
    }

    // The host owns what the module created: it keeps the results and frees
    // the rest, and after an error it frees everything. Memory from mxMalloc
    // that no array took goes too.
    for (mxArray* a : created) {
        bool kept = false;
        // After an error the loop does not run, so kept stays false and everything on the list is
        // freed. Returned arrays that are not on the list, such as an input passed through, are
        // never freed here.
        for (int i = 0; returned && i < slots; ++i) kept = kept || plhs[i] == a;
        if (!kept) destroyArray(a);
    }
    if (!returned) {
        // The slots may still hold pointers to arrays just freed.
        for (int i = 0; i < slots; ++i) plhs[i] = nullptr;
    }
    // Blocks an array adopted have left the map, so a kept result does not lose its storage here.
    // What remains was never freed, or was detached by mxSetComplexDoubles.
    for (const auto& block : s.blocks) {
        std::free(block.first);
        ++s.stray;
    }
    s.blocks.clear();
    if (!returned) {
        // Either pointer may be null, and on success neither string is touched.
        if (errorId != nullptr) *errorId = std::move(id);
        if (errorMessage != nullptr) *errorMessage = std::move(message);
    }
    return returned;
}

}  // namespace standin

using standin::logLine;
using standin::nameOf;
using standin::record;
using standin::requireStorage;
using standin::state;
using standin::Storage;

extern "C" {

size_t mxGetNumberOfElements(const mxArray* a) {
    record("mxGetNumberOfElements", a);
    return a == nullptr ? 0 : a->rows * a->cols;
}

mwSize mxGetNumberOfDimensions(const mxArray* a) {
    record("mxGetNumberOfDimensions", a);
    return a == nullptr ? 2 : a->dims.size();
}

const mwSize* mxGetDimensions(const mxArray* a) {
    record("mxGetDimensions", a);
    // Points into the array's own vector: not to be used after mxSetDimensions or mxSetN has
    // replaced the dimensions, or once the array is destroyed.
    return a == nullptr ? nullptr : a->dims.data();
}

int mxSetDimensions(mxArray* a, const mwSize* dims, mwSize ndim) {
    const std::vector<std::size_t> shape(dims, dims + ndim);
    if (standin::logging()) {
        logLine("mxSetDimensions(" + nameOf(a) + "," + standin::dimsText(shape) + ")");
    }
    if (a == nullptr) return 1;
    try {
        // setDims says true when done, the host interface says 0. The element count may change
        // here, unlike in reshapeArray, and the storage does not follow.
        return standin::setDims(a, shape) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

size_t mxGetM(const mxArray* a) {
    record("mxGetM", a);
    return a == nullptr ? 0 : a->rows;
}

double* mxGetPr(const mxArray* a) {
    record("mxGetPr", a);
    requireStorage("mxGetPr", a, Storage::Split);
    // An empty vector covers both an empty array and a class that holds no doubles. An empty array
    // therefore gives null here, while mxGetDoubles gives a pointer.
    if (a == nullptr || a->re.empty()) return nullptr;
    // The const of the array is cast away because the module writes its results through this same
    // accessor.
    return const_cast<double*>(a->re.data());
}

double* mxGetPi(const mxArray* a) {
    record("mxGetPi", a);
    requireStorage("mxGetPi", a, Storage::Split);
    if (a == nullptr || a->im.empty()) return nullptr;
    return const_cast<double*>(a->im.data());
}

mxDouble* mxGetDoubles(const mxArray* a) {
    record("mxGetDoubles", a);
    requireStorage("mxGetDoubles", a, Storage::Interleaved);
    // Tested against Double itself, so a sparse array gets null although requireStorage lets it
    // by.
    if (a == nullptr || a->cls != standin::ArrayClass::Double || a->complex) return nullptr;
    return a->data;
}

mxComplexDouble* mxGetComplexDoubles(const mxArray* a) {
    record("mxGetComplexDoubles", a);
    requireStorage("mxGetComplexDoubles", a, Storage::Interleaved);
    if (a == nullptr || a->cls != standin::ArrayClass::Double || !a->complex) return nullptr;
    // A pair is two doubles in a row, the layout of data, so pair k covers data[2k] and data[2k +
    // 1].
    return reinterpret_cast<mxComplexDouble*>(a->data);
}

int mxIsComplex(const mxArray* a) {
    record("mxIsComplex", a);
    return a != nullptr && a->complex;
}

int mxIsDouble(const mxArray* a) {
    record("mxIsDouble", a);
    // True for sparse doubles as well; a module that needs full storage has to ask mxIsSparse too.
    return a != nullptr && standin::holdsDoubles(a->cls);
}

int mxIsSparse(const mxArray* a) {
    record("mxIsSparse", a);
    return a != nullptr && (a->cls == standin::ArrayClass::SparseDouble ||
                            a->cls == standin::ArrayClass::SparseLogical);
}

int mxIsNumeric(const mxArray* a) {
    record("mxIsNumeric", a);
    if (a == nullptr) return 0;
    switch (a->cls) {
        case standin::ArrayClass::Double:
        case standin::ArrayClass::SparseDouble:
        case standin::ArrayClass::Single:
        case standin::ArrayClass::Int32:
        case standin::ArrayClass::Uint8: return 1;
        default: return 0;
    }
}

int mxIsLogical(const mxArray* a) {
    record("mxIsLogical", a);
    return a != nullptr && (a->cls == standin::ArrayClass::Logical ||
                            a->cls == standin::ArrayClass::SparseLogical);
}

int mxIsChar(const mxArray* a) {
    record("mxIsChar", a);
    return a != nullptr && a->cls == standin::ArrayClass::Char;
}

int mxGetString(const mxArray* a, char* buf, mwSize len) {
    record("mxGetString", a);
    // With no room even for the ending zero, buf is left alone.
    if (len == 0) return 1;
    if (a == nullptr || a->cls != standin::ArrayClass::Char) {
        buf[0] = '\0';
        return 1;
    }
    const std::size_t count = a->rows * a->cols;
    std::size_t i = 0;
    // One byte is held back for the zero: "bins" fits in len 5 and returns 0, while len 4 gives
    // "bin" and returns 1. Only the low byte of each character is copied.
    for (; i < count && i + 1 < len; ++i) buf[i] = static_cast<char>(a->bytes[2 * i]);
    buf[i] = '\0';
    return i == count ? 0 : 1;
}

const char* mxGetClassName(const mxArray* a) {
    record("mxGetClassName", a);
    if (a == nullptr) return "unknown";
    switch (a->cls) {
        case standin::ArrayClass::SparseDouble: return "double";
        case standin::ArrayClass::SparseLogical: return "logical";
        default: return standin::className(a->cls);
    }
}

mxArray* mxCreateDoubleMatrix_730(mwSize rows, mwSize cols, mxComplexity flag) {
    return standin::moduleCreate(Storage::Split, rows, cols, flag);
}

mxArray* mxCreateDoubleMatrix_800(mwSize rows, mwSize cols, mxComplexity flag) {
    return standin::moduleCreate(Storage::Interleaved, rows, cols, flag);
}

namespace standin {
namespace {
// Both N-d creators: the stand-in fills either with the unwritten NaN, so
// an element a module leaves unset shows; only the name logged differs.
mxArray* moduleCreateNumeric(const char* name, Storage storage, mwSize ndim, const mwSize* dims,
                             mxClassID classid, mxComplexity flag) {
    LibraryState& s = state();
    const Observed observed;
    std::vector<std::size_t> shape(dims, dims + ndim);
    // A scratch array works out rows and cols before memory is asked for: 4x3x2 is created as 4x6,
    // then given its three dimensions back. The same shape has just passed, so the second setDims
    // does not refuse it.
    mxArray_tag shaped;
    mxArray* a = nullptr;
    if (!s.createFails && classid == mxDOUBLE_CLASS && setDims(&shaped, shape)) {
        a = newArray(ArrayClass::Double, storage, shaped.rows, shaped.cols, flag == mxCOMPLEX,
                     unwritten());
        if (a != nullptr) setDims(a, shape);
    }
    if (a != nullptr) {
        ++s.created;
        a->label = "new" + std::to_string(++s.newCount);
        if (s.createdInCall != nullptr) s.createdInCall->push_back(a);
    }
    if (!logging()) return a;
    logLine(std::string(name) + "(" + dimsText(shape) + "," +
            (classid == mxDOUBLE_CLASS ? "mxDOUBLE_CLASS" : "?") + "," +
            (flag == mxCOMPLEX ? "mxCOMPLEX" : "mxREAL") + ")=" + nameOf(a));
    return a;
}
}  // namespace
}  // namespace standin

mxArray* mxCreateNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID classid,
                                  mxComplexity flag) {
    return standin::moduleCreateNumeric("mxCreateNumericArray", Storage::Split, ndim, dims,
                                        classid, flag);
}

mxArray* mxCreateNumericArray_800(mwSize ndim, const mwSize* dims, mxClassID classid,
                                  mxComplexity flag) {
    return standin::moduleCreateNumeric("mxCreateNumericArray", Storage::Interleaved, ndim, dims,
                                        classid, flag);
}

mxArray* mxCreateUninitNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID classid,
                                        mxComplexity flag) {
    return standin::moduleCreateNumeric("mxCreateUninitNumericArray", Storage::Split, ndim, dims,
                                        classid, flag);
}

mxArray* mxCreateUninitNumericArray_800(mwSize ndim, const mwSize* dims, mxClassID classid,
                                        mxComplexity flag) {
    return standin::moduleCreateNumeric("mxCreateUninitNumericArray", Storage::Interleaved, ndim,
                                        dims, classid, flag);
}

void mxDestroyArray(mxArray* a) {
    const standin::Observed observed;
    // Logged while the array still exists, since its label is read.
    record("mxDestroyArray", a);
    if (a == nullptr) return;
    std::vector<mxArray*>* created = state().createdInCall;
    bool found = false;
    if (created != nullptr) {
        for (std::size_t i = 0; i < created->size() && !found; ++i) {
            if ((*created)[i] == a) {
                // Taken off the list before it is freed, so the cleanup in runGateway does not
                // meet a dead pointer.
                created->erase(created->begin() + static_cast<std::ptrdiff_t>(i));
                found = true;
            }
        }
    }
    if (!found) standin::hostError("standin:notYours", "mxDestroyArray on an array the module did not create");
    standin::freeArray(a);
}

void mxSetM(mxArray* a, mwSize rows) {
    if (standin::logging()) logLine("mxSetM(" + nameOf(a) + "," + std::to_string(rows) + ")");
    if (a != nullptr) {
        a->rows = rows;
        // The other dimensions stay: a 4x3x2 array set to 5 rows is 5x3x2. The storage is not
        // resized, so the module has to supply enough before it returns the array.
        a->dims[0] = rows;
    }
}

void mxSetN(mxArray* a, mwSize cols) {
    if (standin::logging()) logLine("mxSetN(" + nameOf(a) + "," + std::to_string(cols) + ")");
    if (a != nullptr) {
        a->cols = cols;
        // Unlike mxSetM this folds the array to two dimensions: 4x3x2 set to 5 columns is 4x5.
        a->dims = {a->rows, cols};
    }
}

void* mxMalloc(size_t bytes) {
    const standin::Observed observed;
    standin::LibraryState& s = state();
    void* p = nullptr;
    if (!s.mallocFails) {
        p = std::malloc(bytes == 0 ? 1 : bytes);
        if (p != nullptr) {
            standin::fillUnwritten(p, bytes);
            try {
                // The size is remembered because mxSetComplexDoubles needs it to learn the
                // capacity. A block that cannot be recorded is given back and reported as null,
                // since mxFree would refuse it.
                s.blocks.emplace(p, bytes);
            } catch (const std::bad_alloc&) {
                std::free(p);
                p = nullptr;
            }
        }
    }
    if (standin::logging()) {
        logLine("mxMalloc(" + std::to_string(bytes) + ")" + (p == nullptr ? "=null" : ""));
    }
    return p;
}

void mxFree(void* p) {
    const standin::Observed observed;
    if (standin::logging()) logLine(p == nullptr ? "mxFree(null)" : "mxFree");
    if (p == nullptr) return;
    standin::LibraryState& s = state();
    const auto block = s.blocks.find(p);
    // Raised before free is reached. A block that an array has adopted is no longer in the map, so
    // freeing it lands here as well.
    if (block == s.blocks.end()) standin::hostError("standin:badFree", "mxFree of memory not from mxMalloc");
    s.blocks.erase(block);
    std::free(p);
}

int mxSetComplexDoubles(mxArray* a, mxComplexDouble* d) {
    const standin::Observed observed;
    record("mxSetComplexDoubles", a);
    requireStorage("mxSetComplexDoubles", a, Storage::Interleaved);
    if (a == nullptr || a->cls != standin::ArrayClass::Double || !a->complex) return 0;
    standin::LibraryState& s = state();
    std::size_t bytes = 0;
    if (d != nullptr) {
        const auto block = s.blocks.find(d);
        if (block == s.blocks.end()) {
            standin::hostError("standin:badStorage", "mxSetComplexDoubles with memory not from mxMalloc");
        }
        bytes = block->second;
        // Ownership moves from the map to the array, which frees the block with itself.
        s.blocks.erase(block);
    }
    // As real hosts, the storage it had is not freed: it is the module's
    // now, to mxFree, or lost.
    if (a->data != nullptr) s.blocks.emplace(a->data, a->dataDoubles * sizeof(double));
    a->data = reinterpret_cast<double*>(d);
    // Whole doubles only: 96 bytes give 12, enough for 6 pairs. A null d leaves a capacity of 0,
    // which fits only an empty shape.
    a->dataDoubles = bytes / sizeof(double);
    return 1;
}

}  // extern "C"

// After interruptAfterPolls(2) the answers are 0, 0, 1 and then 0 again, since the yes disarms it.
// Queries are counted even when nothing is armed.
int standin::internal::pollInterrupt() {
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

void standin::internal::raiseHostError(const char* id, const char* message) {
    // Logged under the module's function name, so the log tells an error the module raised from
    // one the library raised through hostError.
    if (standin::logging()) logLine(std::string("mexErrMsgIdAndTxt(") + id + ")");
    throw standin::HostError{id, message};
}

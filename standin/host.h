// The host side of the stand-in array library, for tests and tools: build
// and inspect arrays, watch which host calls a module makes, make creation
// fail on purpose, and run a module's entry point the way a host does.
// Modules never include this; they see only mex.h. All of it is libmx's,
// except invokeGateway, which is libmex's (running a module is the module
// library's part).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "mex.h"

namespace standin {

enum class ArrayClass {
    Double,
    SparseDouble,
    Single,
    Int32,
    Uint8,
    Char,
    Logical,
    SparseLogical,
    Cell,
    Struct,
    FunctionHandle
};

DFTPICK_LIBMX_API const char* className(ArrayClass c);

// How an array keeps its doubles: split, real and imaginary parts in two
// parallel arrays (mxGetPr, mxGetPi); or interleaved, complex elements as
// (re, im) pairs in one block (mxGetDoubles, mxGetComplexDoubles). A module
// is built for one of them (MX_HAS_INTERLEAVED_COMPLEX) and gets its inputs
// in that one; the accessors of the other raise a "standin:storage" error.
enum class Storage { Split, Interleaved };

DFTPICK_LIBMX_API const char* storageName(Storage s);

// The storage of the arrays the host makes from now on (createDouble,
// createComplex, createArray). Split at first. Arrays a module creates take
// the storage of the creator it calls.
DFTPICK_LIBMX_API void setStorage(Storage s);
DFTPICK_LIBMX_API Storage hostStorage();

// A rows x cols double array holding re (and im, when complex) in the host's
// column-major storage order. Both vectors must hold rows * cols values.
DFTPICK_LIBMX_API mxArray* createDouble(std::size_t rows, std::size_t cols, const std::vector<double>& re);
DFTPICK_LIBMX_API mxArray* createComplex(std::size_t rows, std::size_t cols, const std::vector<double>& re,
                       const std::vector<double>& im);
// A 1 x n char array of the text's characters (one byte each).
DFTPICK_LIBMX_API mxArray* createText(const std::string& text);
// A rows x cols array of any class, zero-filled (cells and fields empty).
DFTPICK_LIBMX_API mxArray* createArray(ArrayClass c, std::size_t rows, std::size_t cols, bool complex = false);
DFTPICK_LIBMX_API void destroyArray(mxArray* a);
// Gives an array the dimensions dims (their product its element count, as
// mxSetDimensions does for a module); false when it does not match.
DFTPICK_LIBMX_API bool reshapeArray(mxArray* a, const std::vector<std::size_t>& dims);

struct ArrayDeleter {
    void operator()(mxArray* a) const { destroyArray(a); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// Inspection that the call log does not see.
DFTPICK_LIBMX_API ArrayClass classOf(const mxArray* a);
DFTPICK_LIBMX_API Storage storageOf(const mxArray* a);
DFTPICK_LIBMX_API std::size_t rowsOf(const mxArray* a);
DFTPICK_LIBMX_API std::size_t colsOf(const mxArray* a);  // the product of every dimension but the first
DFTPICK_LIBMX_API std::vector<std::size_t> dimsOf(const mxArray* a);
DFTPICK_LIBMX_API bool isComplex(const mxArray* a);
DFTPICK_LIBMX_API std::vector<double> realPart(const mxArray* a);  // empty for non-double classes
DFTPICK_LIBMX_API std::vector<double> imagPart(const mxArray* a);  // empty for real arrays
// Element j (below rows * cols) of a double array, read in place, with no
// copy of a large one: its imaginary part 0 when real, and 0 for both past
// the storage a module gave it, as realPart and imagPart read them.
DFTPICK_LIBMX_API void elementOf(const mxArray* a, std::size_t j, double* re, double* im);

// The name an array goes by in the call log ("x", "bins", ...). Arrays the
// module creates are named "new1", "new2", ... in order since clearCallLog().
DFTPICK_LIBMX_API void setLabel(mxArray* a, std::string label);

// Every mx*/mex* call a module makes while the log is on, in order, written
// as "mxGetPr(bins)" or "mxCreateDoubleMatrix(1,3,mxCOMPLEX)=new1".
DFTPICK_LIBMX_API void setCallLog(bool on);
DFTPICK_LIBMX_API void clearCallLog();
DFTPICK_LIBMX_API std::vector<std::string> callLog();

// While set, mxCreateDoubleMatrix fails and returns null.
DFTPICK_LIBMX_API void setCreateFails(bool fail);
// While set, mxMalloc fails and returns null.
DFTPICK_LIBMX_API void setMallocFails(bool fail);

// Called on entry to each library function that allocates or frees memory
// (mxCreateDoubleMatrix, mxMalloc, mxFree, mxSetComplexDoubles,
// mxDestroyArray) with true, and just before it returns with false; null
// for none. Lets a test that counts memory allocations tell the library's
// own from a module's.
using CreateObserver = void (*)(bool entering);
DFTPICK_LIBMX_API void setCreateObserver(CreateObserver observer);

// A user's interrupt, as the module sees it through mexIsInterruptPending:
// after `polls` more queries that answer no, the next one answers yes, once,
// and the interrupt is taken. cancelInterrupt() withdraws one not yet taken.
DFTPICK_LIBMX_API void interruptAfterPolls(std::size_t polls);
DFTPICK_LIBMX_API void cancelInterrupt();
// Queries of mexIsInterruptPending since the library was loaded.
DFTPICK_LIBMX_API std::size_t interruptPolls();

// Arrays created through the module-facing interface since the library
// was loaded, and arrays alive right now (created by anyone, not destroyed).
DFTPICK_LIBMX_API std::size_t arraysCreated();
DFTPICK_LIBMX_API std::size_t liveArrays();
// mxMalloc blocks a module left behind, neither freed nor given to an
// array (the host frees them when the call ends, as real hosts do), and
// storage a module detached from an array without freeing it, since the
// library was loaded. A tidy module leaves none.
DFTPICK_LIBMX_API std::size_t strayBlocks();

using MexFunction = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Calls fn as the host does. plhs has max(nlhs, 1) slots, null on entry.
// Returns true when fn returned; false when it raised a host error, whose
// id and message then fill errorId and errorMessage. Arrays the module
// created and did not leave in plhs are freed, as are all of them after an
// error (plhs is then all null). A returned array whose storage is smaller
// than its shape needs is a host fault the module caused: the call then
// fails with the id "standin:badResult".
DFTPICK_LIBMEX_API bool invokeGateway(MexFunction fn, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                   std::string* errorId, std::string* errorMessage);

}  // namespace standin

/* The stand-in host's extension interface: just what a module of this
 * project uses, declared from the host's documented interface. Modules
 * include it as "mex.h" and link against the stand-in's two libraries, named
 * as a host names them: the array library libmx (mx* functions) and the
 * module library libmex (mex* functions).
 *
 * Two storage flavours, chosen as real hosts do by MX_HAS_INTERLEAVED_COMPLEX:
 * unset or 0, a complex array is two parallel arrays (mxGetPr, mxGetPi);
 * 1, it is one array of (re, im) pairs (mxGetDoubles, mxGetComplexDoubles).
 * Each flavour declares only its own accessors, so a module cannot reach
 * the other storage by mistake. The array library itself serves both. */
#ifndef DFTPICK_STANDIN_MEX_H
#define DFTPICK_STANDIN_MEX_H

#include <stddef.h>

#if !defined(MX_HAS_INTERLEAVED_COMPLEX)
#define MX_HAS_INTERLEAVED_COMPLEX 0
#endif

/* What each library exports, and nothing else: explicit on every platform,
 * and on Windows the import side of the same declarations. */
#if defined(_WIN32)
#if defined(DFTPICK_BUILDING_LIBMX)
#define DFTPICK_LIBMX_API __declspec(dllexport)
#else
#define DFTPICK_LIBMX_API __declspec(dllimport)
#endif
#if defined(DFTPICK_BUILDING_LIBMEX)
#define DFTPICK_LIBMEX_API __declspec(dllexport)
#else
#define DFTPICK_LIBMEX_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define DFTPICK_LIBMX_API __attribute__((visibility("default")))
#define DFTPICK_LIBMEX_API __attribute__((visibility("default")))
#else
#define DFTPICK_LIBMX_API
#define DFTPICK_LIBMEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray; /* opaque: only the library looks inside */
typedef size_t mwSize;              /* the host's element count type */

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;
/* The element classes a module may create; the stand-in makes doubles only. */
typedef enum { mxUNKNOWN_CLASS = 0, mxDOUBLE_CLASS = 6 } mxClassID;

/* The array library links the creator under a versioned name per storage
 * flavour: the split one makes split arrays, the interleaved one pairs. */
DFTPICK_LIBMX_API mxArray* mxCreateDoubleMatrix_730(mwSize rows, mwSize cols, mxComplexity flag);
DFTPICK_LIBMX_API mxArray* mxCreateDoubleMatrix_800(mwSize rows, mwSize cols, mxComplexity flag);
#if MX_HAS_INTERLEAVED_COMPLEX
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_800
#else
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730
#endif

/* An N-d array of ndim dimensions (at least 2), dims[0] rows; null when it
 * cannot be created. Versioned per storage flavour, as the matrix creator. */
DFTPICK_LIBMX_API mxArray* mxCreateNumericArray_730(mwSize ndim, const mwSize* dims,
                                                    mxClassID classid, mxComplexity flag);
DFTPICK_LIBMX_API mxArray* mxCreateNumericArray_800(mwSize ndim, const mwSize* dims,
                                                    mxClassID classid, mxComplexity flag);
#if MX_HAS_INTERLEAVED_COMPLEX
#define mxCreateNumericArray mxCreateNumericArray_800
#else
#define mxCreateNumericArray mxCreateNumericArray_730
#endif
/* The same with its elements left unset, for a caller that writes every one. */
DFTPICK_LIBMX_API mxArray* mxCreateUninitNumericArray_730(mwSize ndim, const mwSize* dims,
                                                          mxClassID classid, mxComplexity flag);
DFTPICK_LIBMX_API mxArray* mxCreateUninitNumericArray_800(mwSize ndim, const mwSize* dims,
                                                          mxClassID classid, mxComplexity flag);
#if MX_HAS_INTERLEAVED_COMPLEX
#define mxCreateUninitNumericArray mxCreateUninitNumericArray_800
#else
#define mxCreateUninitNumericArray mxCreateUninitNumericArray_730
#endif

DFTPICK_LIBMX_API size_t mxGetNumberOfElements(const mxArray* a);
/* The dimensions: at least 2, trailing ones of size 1 beyond the second left out. */
DFTPICK_LIBMX_API mwSize mxGetNumberOfDimensions(const mxArray* a);
DFTPICK_LIBMX_API const mwSize* mxGetDimensions(const mxArray* a);
/* Gives the array ndim dimensions dims; 0 when done, 1 when the shape
 * does not fit a count. The storage is kept as it is. */
DFTPICK_LIBMX_API int mxSetDimensions(mxArray* a, const mwSize* dims, mwSize ndim);
DFTPICK_LIBMX_API size_t mxGetM(const mxArray* a);
DFTPICK_LIBMX_API int mxIsComplex(const mxArray* a);
DFTPICK_LIBMX_API int mxIsDouble(const mxArray* a);
DFTPICK_LIBMX_API int mxIsSparse(const mxArray* a);
/* Class queries: numeric (double, single, integer), logical, char. */
DFTPICK_LIBMX_API int mxIsNumeric(const mxArray* a);
DFTPICK_LIBMX_API int mxIsLogical(const mxArray* a);
DFTPICK_LIBMX_API int mxIsChar(const mxArray* a);
/* The class name as the host's language spells it ("double", "cell",
 * "function_handle", ...); sparse arrays go by their element class. */
DFTPICK_LIBMX_API const char* mxGetClassName(const mxArray* a);
/* A char array's characters, as text ending in a zero, into buf of len
 * bytes: 0 when they fit, 1 (with as many as fit) otherwise or when a is
 * no char array. */
DFTPICK_LIBMX_API int mxGetString(const mxArray* a, char* buf, mwSize len);
/* A new rows x cols double matrix; null when it cannot be created. */
DFTPICK_LIBMX_API mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity flag);
DFTPICK_LIBMX_API void mxDestroyArray(mxArray* a);
DFTPICK_LIBMX_API void mxSetM(mxArray* a, mwSize rows);
DFTPICK_LIBMX_API void mxSetN(mxArray* a, mwSize cols);
/* Host memory: null when it cannot be had. An array that adopts a block
 * (mxSetComplexDoubles) frees it with itself. */
DFTPICK_LIBMX_API void* mxMalloc(size_t bytes);
DFTPICK_LIBMX_API void mxFree(void* p);

#if !MX_HAS_INTERLEAVED_COMPLEX || defined(DFTPICK_STANDIN_LIBRARY)
DFTPICK_LIBMX_API double* mxGetPr(const mxArray* a);
DFTPICK_LIBMX_API double* mxGetPi(const mxArray* a);
#endif

#if MX_HAS_INTERLEAVED_COMPLEX || defined(DFTPICK_STANDIN_LIBRARY)
typedef double mxDouble;
typedef struct {
    mxDouble real;
    mxDouble imag;
} mxComplexDouble;
/* A real double array's elements; null for a complex one. */
DFTPICK_LIBMX_API mxDouble* mxGetDoubles(const mxArray* a);
/* A complex double array's pairs; null for a real one. */
DFTPICK_LIBMX_API mxComplexDouble* mxGetComplexDoubles(const mxArray* a);
/* Replaces a complex double array's storage with d, a block from mxMalloc
 * that the array then owns; 1 when done, 0 when a is not complex double.
 * The storage it had (every array has some, even an empty one) is not
 * freed: it is the caller's, to mxFree. */
DFTPICK_LIBMX_API int mxSetComplexDoubles(mxArray* a, mxComplexDouble* d);
#endif

/* Raises an error in the host: does not return to the module. */
#if defined(__GNUC__)
__attribute__((noreturn, format(printf, 2, 3)))
#endif
DFTPICK_LIBMEX_API void mexErrMsgIdAndTxt(const char* id, const char* format, ...);

/* Whether the user has asked to stop the running call (Ctrl-C). A module
 * doing long work asks between pieces of it and, on a yes, ends the call
 * with an error of its own; the interrupt then counts as answered. Hosts
 * without such a query do not define DFTPICK_STANDIN_INTERRUPT_QUERY. */
#define DFTPICK_STANDIN_INTERRUPT_QUERY 1
DFTPICK_LIBMEX_API int mexIsInterruptPending(void);

/* The entry point every module exports. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif

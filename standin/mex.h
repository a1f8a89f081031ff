/* The stand-in host's extension interface: just what a module of this
 * project uses, declared from the host's documented interface. Modules
 * include it as "mex.h" and link against the stand-in's two libraries, named
 * as a host names them: the array library libmx (mx* functions) and the
 * module library libmex (mex* functions). */
#ifndef DFTPICK_STANDIN_MEX_H
#define DFTPICK_STANDIN_MEX_H

#include <stddef.h>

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

/* The array library links this one under its versioned name. */
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730

DFTPICK_LIBMX_API size_t mxGetNumberOfElements(const mxArray* a);
DFTPICK_LIBMX_API size_t mxGetM(const mxArray* a);
DFTPICK_LIBMX_API double* mxGetPr(const mxArray* a);
DFTPICK_LIBMX_API double* mxGetPi(const mxArray* a);
DFTPICK_LIBMX_API int mxIsComplex(const mxArray* a);
DFTPICK_LIBMX_API int mxIsDouble(const mxArray* a);
DFTPICK_LIBMX_API int mxIsSparse(const mxArray* a);
/* A new rows x cols double matrix; null when it cannot be created. */
DFTPICK_LIBMX_API mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity flag);

/* Raises an error in the host: does not return to the module. */
#if defined(__GNUC__)
__attribute__((noreturn, format(printf, 2, 3)))
#endif
DFTPICK_LIBMEX_API void mexErrMsgIdAndTxt(const char* id, const char* format, ...);

/* The entry point every module exports. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif

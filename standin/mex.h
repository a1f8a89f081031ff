/* The stand-in host's extension interface: just what a module of this
 * project uses, declared from the host's documented interface. Modules
 * include it as "mex.h" and link against the stand-in array library. */
#ifndef DFTPICK_STANDIN_MEX_H
#define DFTPICK_STANDIN_MEX_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray; /* opaque: only the library looks inside */
typedef size_t mwSize;              /* the host's element count type */

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* The array library links this one under its versioned name. */
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730

size_t mxGetNumberOfElements(const mxArray* a);
size_t mxGetM(const mxArray* a);
double* mxGetPr(const mxArray* a);
double* mxGetPi(const mxArray* a);
int mxIsComplex(const mxArray* a);
int mxIsDouble(const mxArray* a);
int mxIsSparse(const mxArray* a);
/* A new rows x cols double matrix; null when it cannot be created. */
mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity flag);

/* Raises an error in the host: does not return to the module. */
#if defined(__GNUC__)
__attribute__((noreturn, format(printf, 2, 3)))
#endif
void mexErrMsgIdAndTxt(const char* id, const char* format, ...);

/* Whether the user has asked to stop the running call (Ctrl-C). A module
 * doing long work asks between pieces of it and, on a yes, ends the call
 * with an error of its own; the interrupt then counts as answered. Hosts
 * without such a query do not define DFTPICK_STANDIN_INTERRUPT_QUERY. */
#define DFTPICK_STANDIN_INTERRUPT_QUERY 1
int mexIsInterruptPending(void);

/* The entry point every module exports. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif

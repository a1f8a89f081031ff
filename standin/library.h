// Between the stand-in's two libraries: libmex's functions are libmx's
// underneath, where the state of the host lives. A host error is thrown and
// caught inside libmx alone. Not part of either library's interface to hosts
// or modules.
#pragma once

#include <string>

#include "host.h"

namespace standin::internal {

// invokeGateway.
DFTPICK_LIBMX_API bool runGateway(MexFunction fn, int nlhs, mxArray* plhs[], int nrhs,
                                  const mxArray* prhs[], std::string* errorId,
                                  std::string* errorMessage);

// mexErrMsgIdAndTxt, with the message formatted.
[[noreturn]] DFTPICK_LIBMX_API void raiseHostError(const char* id, const char* message);

// mexIsInterruptPending.
DFTPICK_LIBMX_API int pollInterrupt();

}  // namespace standin::internal

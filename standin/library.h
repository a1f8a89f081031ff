// Between the stand-in's two libraries: what libmex needs of the state that
// libmx keeps. Not part of either library's interface to hosts or modules.
#pragma once

#include <vector>

#include "mex.h"

namespace standin::internal {

// Notes a host error raised with this id in the call log, when it is on.
DFTPICK_LIBMX_API void logHostError(const char* id);

// While set, every array mxCreateDoubleMatrix creates is appended to
// *created; null stops it. invokeGateway uses it for the duration of a call.
DFTPICK_LIBMX_API void collectCreated(std::vector<mxArray*>* created);

}  // namespace standin::internal

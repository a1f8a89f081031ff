// The stand-in module library, libmex: the mex* functions of mex.h that
// modules call, and invokeGateway, which runs a module's entry point the way
// a host does. All are libmx's underneath (library.h), where the host's
// state lives; a host error unwinds from there through this library's and
// the module's frames back into libmx, as a host's error does.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host.h"
#include "library.h"
#include "mex.h"

namespace standin {

bool invokeGateway(MexFunction fn, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                   std::string* errorId, std::string* errorMessage) {
    return internal::runGateway(fn, nlhs, plhs, nrhs, prhs, errorId, errorMessage);
}

}  // namespace standin

extern "C" {

void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    standin::internal::raiseHostError(id, message);
}

int mexIsInterruptPending(void) { return standin::internal::pollInterrupt(); }

}  // extern "C"

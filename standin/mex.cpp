// The stand-in module library, libmex: the mex* functions of mex.h that
// modules call, and invokeGateway, which runs a module's entry point the way
// a host does. A host error travels from mexErrMsgIdAndTxt to invokeGateway
// as an exception that only this library throws and catches; in between it
// unwinds through the module's frames, as a host's error does.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "library.h"
#include "mex.h"

namespace standin {
namespace {

struct HostError {
    std::string id;
    std::string message;
};

}  // namespace

bool invokeGateway(MexFunction fn, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                   std::string* errorId, std::string* errorMessage) {
    const int slots = nlhs > 1 ? nlhs : 1;
    for (int i = 0; i < slots; ++i) plhs[i] = nullptr;
    std::vector<mxArray*> created;
    internal::collectCreated(&created);
    bool returned = true;
    try {
        fn(nlhs, plhs, nrhs, prhs);
    } catch (HostError& e) {
        returned = false;
        if (errorId != nullptr) *errorId = std::move(e.id);
        if (errorMessage != nullptr) *errorMessage = std::move(e.message);
    }
    internal::collectCreated(nullptr);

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

extern "C" void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    standin::internal::logHostError(id);
    throw standin::HostError{id, message};
}

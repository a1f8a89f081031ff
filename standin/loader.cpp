#include "loader.h"

#include <dlfcn.h>

#include <stdexcept>

namespace standin {

Module::Module(const std::string& path)
    : handle_(nullptr), entry_(nullptr), storage_(Storage::Split) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (why ? why : "unknown reason"));
    }
    dlerror();
    void* symbol = dlsym(handle_, "mexFunction");
    if (symbol == nullptr) {
        dlclose(handle_);
        throw std::runtime_error(path + " has no mexFunction");
    }
    entry_ = reinterpret_cast<MexFunction>(symbol);
    if (dlsym(handle_, "__mx_has_interleaved_complex__") != nullptr) storage_ = Storage::Interleaved;
}

Module::~Module() { dlclose(handle_); }

CallResult Module::call(int nlhs, const std::vector<const mxArray*>& inputs) const {
    std::vector<mxArray*> plhs(nlhs > 1 ? static_cast<std::size_t>(nlhs) : 1, nullptr);
    // A host hands over a valid pointer even when there are no inputs.
    const mxArray* none[1] = {nullptr};
    const mxArray** prhs = inputs.empty() ? none : const_cast<const mxArray**>(inputs.data());

    CallResult result;
    result.ok = invokeGateway(entry_, nlhs, plhs.data(), static_cast<int>(inputs.size()), prhs,
                              &result.errorId, &result.errorMessage);
    result.slots.reserve(plhs.size());
    for (mxArray* a : plhs) result.slots.emplace_back(a);
    return result;
}

}  // namespace standin

/*
 * Loads a module's shared library through the system's loader, LoadLibrary or dlopen, behind three
 * helpers of the same shape on both platforms. The constructor opens the library, looks up its
 * entry point and settles its storage flavour, or throws. Each call then passes that entry point
 * to invokeGateway and hands the output arrays to owning pointers. The library stays mapped until
 * the destructor, so the entry point must not be used after that.
 */
#include "loader.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace standin {

namespace {

#if defined(_WIN32)

// The system's text for the last error, without its line end.
std::string lastErrorText() {
    // Read first, since later system calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string why = length != 0 ? std::string(text, length) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    // System texts end in a line break: "Not found.\r\n" becomes "Not found.".
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ')) {
        why.pop_back();
    }
    return why;
}

void* openModule(const std::string& path, std::string* why) {
    // Forward slashes are Windows path separators too, but LoadLibrary
    // wants backslashes.
    std::string native = path;
    for (char& c : native) {
        if (c == '/') c = '\\';
    }
    HMODULE handle = LoadLibraryA(native.c_str());
    if (handle == nullptr) *why = lastErrorText();
    return reinterpret_cast<void*>(handle);
}

void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeModule(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

#else

void* openModule(const std::string& path, std::string* why) {
    // RTLD_NOW makes an unresolved function fail here, with a reason, rather than in the middle of
    // a call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        *why = text != nullptr ? text : "unknown reason";
    }
    return handle;
}

void* findSymbol(void* handle, const char* name) {
    dlerror();
    return dlsym(handle, name);
}

void closeModule(void* handle) { dlclose(handle); }

#endif

}  // namespace

Module::Module(const std::string& path)
    : handle_(nullptr), entry_(nullptr), storage_(Storage::Split) {
    std::string why;
    handle_ = openModule(path, &why);
    if (handle_ == nullptr) throw std::runtime_error("cannot load " + path + ": " + why);
    void* symbol = findSymbol(handle_, "mexFunction");
    if (symbol == nullptr) {
        // The destructor does not run for a constructor that throws, so the handle is closed here.
        closeModule(handle_);
        throw std::runtime_error(path + " has no mexFunction");
    }
    entry_ = reinterpret_cast<MexFunction>(symbol);
    // Only the symbol's presence counts; it is never called.
    if (findSymbol(handle_, "__mx_has_interleaved_complex__") != nullptr) {
        storage_ = Storage::Interleaved;
    }
}

Module::~Module() { closeModule(handle_); }

CallResult Module::call(int nlhs, const std::vector<const mxArray*>& inputs) const {
    // One slot at least: nlhs 0 gives 1, nlhs 3 gives 3.
    std::vector<mxArray*> plhs(nlhs > 1 ? static_cast<std::size_t>(nlhs) : 1, nullptr);
    // A host hands over a valid pointer even when there are no inputs.
    const mxArray* none[1] = {nullptr};
    const mxArray** prhs = inputs.empty() ? none : const_cast<const mxArray**>(inputs.data());

    CallResult result;
    result.ok = invokeGateway(entry_, nlhs, plhs.data(), static_cast<int>(inputs.size()), prhs,
                              &result.errorId, &result.errorMessage);
    // Reserved up front so that no emplace_back reallocates, and perhaps throws, while later
    // arrays are still raw pointers without an owner.
    result.slots.reserve(plhs.size());
    for (mxArray* a : plhs) result.slots.emplace_back(a);
    return result;
}

}  // namespace standin

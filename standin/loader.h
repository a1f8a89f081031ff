// Opens a built module and calls its entry point the way a host does.
#pragma once

#include <string>
#include <vector>

#include "host.h"

namespace standin {

struct CallResult {
    bool ok = false;               // the module returned (no host error)
    std::vector<ArrayPtr> slots;   // max(nlhs, 1) output slots, null where left empty
    std::string errorId;           // when !ok
    std::string errorMessage;
};

class Module {
public:
    // Loads the module at path (dlopen, RTLD_NOW | RTLD_LOCAL; LoadLibrary on
    // Windows) and finds mexFunction. Throws std::runtime_error saying why
    // when either fails.
    // A module exporting __mx_has_interleaved_complex__ reads and writes
    // interleaved storage, any other split storage.
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The storage the module was built for; its inputs must be in it
    // (setStorage before creating them).
    Storage storage() const { return storage_; }

    CallResult call(int nlhs, const std::vector<const mxArray*>& inputs) const;

private:
    void* handle_;
    MexFunction entry_;
    Storage storage_;
};

}  // namespace standin

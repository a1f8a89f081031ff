// What a call of the built module allocates, seen from the host's process:
// a valid call creates its one result array through the array library and
// the module allocates nothing itself; an error call leaves nothing behind.
// Both storage flavours of the module: the interleaved one makes its result
// from an empty array and a block of mxMalloc, both the library's.
//
// Every heap block made or freed in this process is seen: by replacing
// malloc and its relatives in this executable (the module and the array
// library bind to them as to any malloc), or, under AddressSanitizer, whose
// allocator cannot be replaced, through its allocation hooks.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host.h"
#include "mex.h"

#if defined(__SANITIZE_ADDRESS__)
#define DFTPICK_ASAN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DFTPICK_ASAN_ALLOCATOR 1
#endif
#endif

#if defined(DFTPICK_ASAN_ALLOCATOR)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// The allocation watch. Plain fixed storage: the hooks run inside malloc
// and must not allocate.
struct Watch {
    bool recording = false;      // note blocks made from now on
    bool inModule = false;       // the module's entry point is running
    bool inCreate = false;       // a library function that allocates is running (mxMalloc, ...)
    long moduleAllocations = 0;  // made while the module ran, outside those
    long moduleFrees = 0;
    long libraryAllocations = 0;  // made inside them
    static constexpr std::size_t capacity = 4096;
    const volatile void* alive[capacity];  // blocks made while recording, not yet freed
    std::size_t aliveCount = 0;
    bool overflow = false;
};
Watch watch;

void noteAllocation(const volatile void* p) {
    if (p == nullptr || !watch.recording) return;
    if (watch.inCreate) {
        ++watch.libraryAllocations;
    } else if (watch.inModule) {
        ++watch.moduleAllocations;
    }
    if (watch.aliveCount == Watch::capacity) {
        watch.overflow = true;
        return;
    }
    watch.alive[watch.aliveCount++] = p;
}

void noteFree(const volatile void* p) {
    if (p == nullptr) return;
    if (watch.recording && watch.inModule && !watch.inCreate) ++watch.moduleFrees;
    for (std::size_t i = 0; i < watch.aliveCount; ++i) {
        if (watch.alive[i] == p) {
            watch.alive[i] = watch.alive[--watch.aliveCount];
            return;
        }
    }
}

}  // namespace

#if defined(DFTPICK_ASAN_ALLOCATOR)

namespace {
void asanMallocHook(const volatile void* p, std::size_t) { noteAllocation(p); }
void asanFreeHook(const volatile void* p) { noteFree(p); }
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(asanMallocHook, asanFreeHook);
}  // namespace

#else

// glibc's allocator under its own names; operator new and delete of the C++
// library come through malloc and free.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    noteAllocation(p);
    return p;
}

void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    noteAllocation(p);
    return p;
}

void* realloc(void* p, std::size_t size) {
    void* q = __libc_realloc(p, size);
    if (q != nullptr || size == 0) noteFree(p);  // else p is still the caller's
    noteAllocation(q);
    return q;
}

void* memalign(std::size_t alignment, std::size_t size) {
    void* p = __libc_memalign(alignment, size);
    noteAllocation(p);
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

void free(void* p) {
    noteFree(p);
    __libc_free(p);
}
}  // extern "C"

namespace {
const int hooksInstalled = 1;
}  // namespace

#endif

namespace standin {
void PrintTo(Storage s, std::ostream* os) { *os << storageName(s); }
}  // namespace standin

namespace {

using standin::ArrayClass;
using standin::Storage;

standin::MexFunction moduleEntry = nullptr;

// The module's entry point, with the watch told when it runs. A host error
// leaves it as an exception of the array library, passed on as it is.
void watchedEntry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    watch.inModule = true;
    try {
        moduleEntry(nlhs, plhs, nrhs, prhs);
    } catch (...) {
        watch.inModule = false;
        throw;
    }
    watch.inModule = false;
}

void onCreate(bool entering) { watch.inCreate = entering; }

standin::MexFunction entryOf(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<standin::MexFunction>(dlsym(handle, "mexFunction"));
    if (entry == nullptr) throw std::runtime_error("module has no mexFunction");
    return entry;
}

class Allocation : public ::testing::TestWithParam<Storage> {
protected:
    void SetUp() override {
        ASSERT_EQ(hooksInstalled, 1) << "allocation hooks not installed";
        static const standin::MexFunction split = entryOf(DFTPICK_MODULE_PATH);
        static const standin::MexFunction interleaved = entryOf(DFTPICK_INTERLEAVED_MODULE_PATH);
        moduleEntry = GetParam() == Storage::Split ? split : interleaved;
        standin::setStorage(GetParam());
        standin::setCreateObserver(onCreate);
        strayBefore_ = standin::strayBlocks();
    }
    void TearDown() override {
        standin::setCreateObserver(nullptr);
        standin::setCreateFails(false);
        standin::setMallocFails(false);
        standin::setStorage(Storage::Split);
        EXPECT_EQ(standin::strayBlocks(), strayBefore_) << "the host had to free the module's memory";
    }

    std::size_t strayBefore_ = 0;

    // One call through the host, with every allocation during it recorded.
    // Returns whether the module returned; the error id goes to *errorId.
    bool watchedCall(int nlhs, mxArray* plhs[], const std::vector<const mxArray*>& inputs,
                     std::string* errorId) {
        const mxArray* none[1] = {nullptr};
        const mxArray** prhs = inputs.empty() ? none : const_cast<const mxArray**>(inputs.data());
        watch = Watch{};
        bool returned;
        {
            std::string id;
            std::string message;
            watch.recording = true;
            returned = standin::invokeGateway(watchedEntry, nlhs, plhs,
                                              static_cast<int>(inputs.size()), prhs, &id, &message);
            watch.recording = false;
            *errorId = id;  // a copy made after recording; the strings go at the scope's end
        }
        EXPECT_FALSE(watch.overflow);
        return returned;
    }
};

std::vector<double> ramp(std::size_t n, double start) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = start + 0.25 * static_cast<double>(i);
    return v;
}

struct ValidCall {
    const char* name;
    std::size_t rows, cols;  // of x
    bool complex;
    std::size_t bins;
    int nlhs;
    bool extraInput;
};

// Bin counts below, at and well beyond what one pass of the lane kernels
// holds, so their block set-up (on the stack) is part of what is watched.
const ValidCall validCalls[] = {
    {"row", 1, 8, false, 2, 1, false},
    {"column complex", 8, 1, true, 5, 1, false},
    {"matrix", 3, 4, false, 29, 1, false},
    {"single sample", 1, 1, true, 100, 0, false},
    {"no bins, empty x", 0, 5, false, 0, 1, false},
    {"no bins, rows", 4, 2, true, 0, 1, false},
    {"long complex", 2, 500, true, 300, 1, true},
    {"in batches", 2, std::size_t{1} << 18, true, 60, 0, false},
};

TEST_P(Allocation, ValidCallCreatesOneArrayAndTheModuleAllocatesNothing) {
    for (const ValidCall& c : validCalls) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.rows * c.cols;
        standin::ArrayPtr x(c.complex
                                ? standin::createComplex(c.rows, c.cols, ramp(n, 1), ramp(n, -2))
                                : standin::createDouble(c.rows, c.cols, ramp(n, 1)));
        standin::ArrayPtr bins(standin::createDouble(1, c.bins, ramp(c.bins, 0.5)));
        standin::ArrayPtr extra(standin::createArray(ArrayClass::Cell, 2, 2));
        std::vector<const mxArray*> inputs{x.get(), bins.get()};
        if (c.extraInput) inputs.push_back(extra.get());

        const std::size_t createdBefore = standin::arraysCreated();
        const std::size_t liveBefore = standin::liveArrays();
        mxArray* plhs[1];
        std::string errorId;
        ASSERT_TRUE(watchedCall(c.nlhs, plhs, inputs, &errorId)) << errorId;

        EXPECT_EQ(standin::arraysCreated() - createdBefore, 1u);
        EXPECT_EQ(watch.moduleAllocations, 0);
        EXPECT_EQ(watch.moduleFrees, 0);
        EXPECT_GT(watch.libraryAllocations, 0) << "the watch saw nothing: hooks not working";
        ASSERT_NE(plhs[0], nullptr);

        // The result's storage is all that outlives the call, and it goes with it.
        EXPECT_GT(watch.aliveCount, 0u);
        standin::destroyArray(plhs[0]);
        EXPECT_EQ(watch.aliveCount, 0u);
        EXPECT_EQ(standin::liveArrays(), liveBefore);
    }
}

struct ErrorCall {
    const char* name;
    int nlhs;
    int nrhs;  // inputs passed: the first nrhs of x, bins
    ArrayClass xClass;
    std::size_t xRows, xCols;
    ArrayClass binClass;
    std::size_t binCount;
    bool createFails;
    bool interrupt;  // the user interrupts at the first look, before any bin
    const char* id;
    bool mallocFails = false;  // the interleaved flavour's storage for the pairs
};

const std::size_t longX = std::size_t{1} << 19;  // one block of bins per batch

const ErrorCall errorCalls[] = {
    {"no inputs", 1, 0, ArrayClass::Double, 1, 4, ArrayClass::Double, 3, false, false,
     "dftpick:nargin"},
    {"one input", 1, 1, ArrayClass::Double, 1, 4, ArrayClass::Double, 3, false, false,
     "dftpick:nargin"},
    {"two outputs", 2, 2, ArrayClass::Double, 1, 4, ArrayClass::Double, 3, false, false,
     "dftpick:nargout"},
    {"char x", 1, 2, ArrayClass::Char, 1, 4, ArrayClass::Double, 3, false, false,
     "dftpick:notDouble"},
    {"cell bins", 1, 2, ArrayClass::Double, 1, 4, ArrayClass::Cell, 3, false, false,
     "dftpick:notDouble"},
    {"sparse x", 1, 2, ArrayClass::SparseDouble, 4, 4, ArrayClass::Double, 3, false, false,
     "dftpick:sparse"},
    {"empty x", 1, 2, ArrayClass::Double, 0, 3, ArrayClass::Double, 3, false, false,
     "dftpick:emptySignal"},
    {"no memory", 1, 2, ArrayClass::Double, 5, 2, ArrayClass::Double, 3, true, false,
     "dftpick:outOfMemory"},
    {"interrupted", 1, 2, ArrayClass::Double, 1, longX, ArrayClass::Double, 100, false, true,
     "dftpick:interrupted"},
    {"no memory for pairs", 1, 2, ArrayClass::Double, 1, 4, ArrayClass::Double, 3, false, false,
     "dftpick:outOfMemory", true},
};

TEST_P(Allocation, ErrorCallLeavesNothingBehind) {
    for (const ErrorCall& c : errorCalls) {
        if (c.mallocFails && GetParam() == Storage::Split) continue;  // it uses no mxMalloc
        SCOPED_TRACE(c.name);
        standin::ArrayPtr x(standin::createArray(c.xClass, c.xRows, c.xCols));
        standin::ArrayPtr bins(standin::createArray(c.binClass, 1, c.binCount));
        std::vector<const mxArray*> inputs{x.get(), bins.get()};
        inputs.resize(static_cast<std::size_t>(c.nrhs));
        standin::setCreateFails(c.createFails);
        if (c.interrupt) standin::interruptAfterPolls(0);
        standin::setMallocFails(c.mallocFails);

        const std::size_t createdBefore = standin::arraysCreated();
        const std::size_t liveBefore = standin::liveArrays();
        mxArray* plhs[2];
        std::string errorId;
        EXPECT_FALSE(watchedCall(c.nlhs, plhs, inputs, &errorId));
        standin::setCreateFails(false);
        standin::cancelInterrupt();
        standin::setMallocFails(false);

        EXPECT_EQ(errorId, c.id);
        for (int i = 0; i < (c.nlhs > 1 ? c.nlhs : 1); ++i) EXPECT_EQ(plhs[i], nullptr);
        EXPECT_EQ(watch.aliveCount, 0u) << "blocks made during the call outlive it";
        // An interrupted call has created its result, and the host has freed it;
        // the empty array made before the pairs' storage failed is destroyed.
        EXPECT_EQ(standin::arraysCreated() - createdBefore,
                  c.interrupt || c.mallocFails ? 1u : 0u);
        EXPECT_EQ(standin::liveArrays(), liveBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, Allocation,
                         ::testing::Values(Storage::Split, Storage::Interleaved),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                             return std::string(standin::storageName(info.param));
                         });

}  // namespace

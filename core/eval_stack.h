// evalStack's threads, open to tests: the worker start it uses, and the
// same evaluation with another start in its place (one that fails, to show
// that a worker which cannot start leaves its share to the others).
#pragma once

#include <cstddef>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define DFTPICK_POSIX_THREADS 1
#else
#include <thread>
#endif

#include "core/dftpick.h"

namespace dftpick::detail {

struct StackWork;  // what the threads of one call share (eval_stack.cpp)

// A worker's thread. On POSIX systems a plain thread of a small stack:
// std::thread frees its start's state on the new thread, and a thread's
// first free gives it a heap arena of its own (64 MB of address space in
// glibc) that outlives the call.
struct Worker {
#if DFTPICK_POSIX_THREADS
    pthread_t thread;
    bool started = false;
#else
    std::thread thread;
#endif
    StackWork* work = nullptr;
    std::size_t index = 0;
};

// A worker's stack: its scratch (eval_stack.cpp) and the kernel's frames.
inline constexpr std::size_t workerStack = std::size_t{2} << 20;

// Starts worker `index` (from 1; the caller is 0) of the call into slot:
// runWorker(work, index) on a new thread. False when no thread could be
// had. Only the caller starts workers: a thread's creation allocates (the
// new thread's TLS block), which on a worker would give it a heap arena of
// its own, as std::thread's state does.
using WorkerStart = bool (*)(Worker& slot, StackWork& work, std::size_t index);

void runWorker(StackWork& work, std::size_t index);
bool startWorker(Worker& slot, StackWork& work, std::size_t index);

bool evalStackWith(const ConstComplexView& signals, const SignalStack& stack, double step,
                   RealView bins, std::size_t k, const ComplexView& out, std::size_t threads,
                   StopCheck check, WorkerStart start);

// A thread's scratch for signals side by side, in samples: those longer
// than half of it are read in place at their stride instead.
inline constexpr std::size_t scratchSamples = 4096;

}  // namespace dftpick::detail

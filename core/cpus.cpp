// The CPUs this process may run on, by what each system offers: the
// affinity mask on Linux and Windows (taskset, start /affinity, a batch
// system's CPU set), else the hardware's thread count.
#include <cstddef>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#include "core/dftpick.h"

namespace dftpick {

std::size_t availableCpus() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
#elif defined(_WIN32)
    // The process's processor group only (at most 64 CPUs).
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
        std::size_t count = 0;
        for (; process != 0; process &= process - 1) ++count;
        if (count > 0) return count;
    }
#endif
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

}  // namespace dftpick

// One bin of a signal longer than 2^32 samples, without gigabytes: the
// samples are computed from their index, zero for the first 2^32 and then
// (1, -1), (2, 0.5), (3, 4). The recursion stays exactly +0 through the
// zeros, so the result is that of three steps from zero states, which
// oracle.py --long-signal computes; an index truncated to 32 bits anywhere
// would read zeros or other samples instead. Runs the path of the public
// evalBinsStoppable for one bin, with the checks its plan places (counted),
// and prints: n, the bin (hex), the result's parts (hex) and the checks.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/dftpick.h"
#include "core/samples.h"
#include "core/scalar_kernel.h"
#include "core/stop_plan.h"

namespace {

constexpr std::uint64_t kZeros = std::uint64_t{1} << 32;

struct IndexedSamples {
    static double at(std::size_t j, const double (&tail)[3]) {
        return j < kZeros ? 0.0 : tail[j - kZeros];
    }
    double real(std::size_t j) const {
        static constexpr double tail[3] = {1.0, 2.0, 3.0};
        return at(j, tail);
    }
    double imag(std::size_t j) const {
        static constexpr double tail[3] = {-1.0, 0.5, 4.0};
        return at(j, tail);
    }
};

bool countCheck(void* context) noexcept {
    ++*static_cast<std::uint64_t*>(context);
    return false;
}

std::uint64_t bitsOf(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof v);
    return u;
}

}  // namespace

int main() {
    static_assert(sizeof(std::size_t) >= 8, "a signal of over 2^32 samples needs 64-bit counts");
    const std::size_t n = kZeros + 3;
    const double bin = 1234567.75;
    const double step = dftpick::binStep(n);
    std::uint64_t checks = 0;
    const dftpick::detail::StopPlan plan =
        dftpick::detail::stopPlan(n, 1, true, dftpick::detail::scalarShape);
    double re = 0.0, im = 0.0;
    const bool finished = dftpick::detail::evalLoneBin<true>(
        IndexedSamples{}, n, step, bin, dftpick::splitView(&re, &im),
        dftpick::detail::ChunkStop{{countCheck, &checks}, plan.chunk});
    if (!finished) return 1;
    std::printf("%llu %016llx %016llx %016llx %llu %llu\n", static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(bitsOf(bin)),
                static_cast<unsigned long long>(bitsOf(re)),
                static_cast<unsigned long long>(bitsOf(im)),
                static_cast<unsigned long long>(checks),
                static_cast<unsigned long long>(plan.chunk));
    return 0;
}

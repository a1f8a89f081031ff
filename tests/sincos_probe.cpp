// What this build computes for a bin before the recursion starts: the step
// of an n-sample signal and the bin's sine and cosine, from the core's own
// code and so from this platform's C library. The oracle's model takes its
// sines and cosines from here where the C library is not the one the model
// runs on, so that its check of the recursion stays exact.
//
// Reads lines "N BITS" (N a count, BITS the bin's 64 bits in hex) on stdin;
// writes "STEP SIN COS" as 64-bit hex patterns, one line per input line.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/dftpick.h"
#include "core/scalar_kernel.h"

namespace {

double fromBits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::uint64_t toBits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

}  // namespace

int main() {
    unsigned long long n = 0;
    std::uint64_t binBits = 0;
    while (std::scanf("%llu %" SCNx64, &n, &binBits) == 2) {
        const double step = dftpick::binStep(static_cast<std::size_t>(n));
        const dftpick::detail::BinCoefficients co =
            dftpick::detail::binCoefficients(fromBits(binBits), step);
        std::printf("%016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", toBits(step), toBits(co.s),
                    toBits(co.c));
    }
    return std::ferror(stdin) ? 1 : 0;
}

// What the module's own sines (DFTPICK_PORTABLE_SINES=1) cost per angle:
// the scalar sinCos (a lone bin's) and each lane kernel's coefficients of a
// list of bins, on angles of three ranges: below 2^10 (a signal's own
// bins), [2^21, 2^23) (the bins up to 2^20 N reach 2 pi 2^20 = 2^22.65) and
// [2^23, 2^30). The
// fastest of the batches, in ns per angle.
//
// Usage: dftpick_sine_cost [batches]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/kernels.h"
#include "core/sines.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t angleCount = 4096;

std::vector<double> anglesIn(double low, double high, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> uniform(low, high);
    std::vector<double> out(angleCount);
    for (double& w : out) w = uniform(rng);
    return out;
}

// The fastest of batches runs of f over the angles, in ns per angle.
template <class F>
double fastest(int batches, F&& f) {
    double best = 1e300;
    for (int b = 0; b < batches; ++b) {
        const auto start = Clock::now();
        f();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best = std::min(best, ns / angleCount);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int batches = argc > 1 ? std::atoi(argv[1]) : 200;
    std::mt19937_64 rng(2027);
    struct Range {
        const char* name;
        std::vector<double> angles;
    };
    const Range ranges[] = {{"below 2^10", anglesIn(0.0, 0x1p10, rng)},
                            {"2^21 to 2^23", anglesIn(0x1p21, 0x1p23, rng)},
                            {"2^23 to 2^30", anglesIn(0x1p23, 0x1p30, rng)}};
    std::printf("%-24s", "ns per angle");
    for (const Range& r : ranges) std::printf(" %14s", r.name);
    std::printf("\n%-24s", "scalar sinCos");
    for (const Range& r : ranges) {
        double sink = 0.0;
        std::printf(" %14.2f", fastest(batches, [&] {
                        for (double w : r.angles) {
                            double s, c;
                            dftpick::detail::sinCos(w, s, c);
                            sink += s + c;
                        }
                    }));
        if (sink == 0.125) std::printf("!");
    }
    std::printf("\n");
    std::vector<dftpick::detail::BinCoefficients> co(angleCount);
    for (std::size_t i = 0; i < dftpick::detail::kernelCount; ++i) {
        const dftpick::detail::Kernel& kernel = dftpick::detail::kernels[i];
        if (!kernel.supported()) continue;
        std::printf("kernel %-17s", kernel.name);
        for (const Range& r : ranges) {
            // bins w + 1 with a step of 1: the angles RN(b - 1)
            std::vector<double> bins(r.angles);
            for (double& b : bins) b += 1.0;
            std::printf(" %14.2f", fastest(batches, [&] {
                            kernel.coefficients({bins.data(), 1}, bins.size(), 1.0, co.data());
                            __asm__ volatile("" ::: "memory");
                        }));
        }
        std::printf("\n");
    }
    return 0;
}

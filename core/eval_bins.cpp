#include <cmath>

#include "core/dftpick.h"
#include "core/kernels.h"
#include "core/scalar_kernel.h"

namespace dftpick {

namespace detail {

namespace {
bool runsAnywhere() { return true; }
}  // namespace

const Kernel kernels[] = {
#if defined(__x86_64__)
    {"avx2", cpuHasAvx2, avx2::evalBinsReal, avx2::evalBinsComplex},
    {"sse2", runsAnywhere, sse2::evalBinsReal, sse2::evalBinsComplex},  // part of x86-64
#endif
    {"scalar", runsAnywhere, evalBinsRealScalar, evalBinsComplexScalar},
};
const std::size_t kernelCount = sizeof kernels / sizeof kernels[0];

const Kernel& bestKernel() {
    for (std::size_t i = 0; i + 1 < kernelCount; ++i) {
        if (kernels[i].supported()) return kernels[i];
    }
    return kernels[kernelCount - 1];
}

}  // namespace detail

double binStep(std::size_t n) {
    // atan(1) * 8 is 2*pi to double precision; n converts as an unsigned count.
    return (std::atan(1.0) * 8.0) / static_cast<double>(n);
}

void evalBinsReal(const double* xr, std::size_t n, double step, const double* bins, std::size_t k,
                  double* yr, double* yi) {
    detail::bestKernel().real(xr, n, step, bins, k, yr, yi);
}

void evalBinsComplex(const double* xr, const double* xi, std::size_t n, double step,
                     const double* bins, std::size_t k, double* yr, double* yi) {
    detail::bestKernel().complex(xr, xi, n, step, bins, k, yr, yi);
}

void evalBins(ConstSplitComplex signal, std::size_t n, double step, const double* bins,
              std::size_t k, SplitComplex out) {
    if (k == 0) return;  // touches no view: any of them may be null
    if (signal.im != nullptr) {
        evalBinsComplex(signal.re, signal.im, n, step, bins, k, out.re, out.im);
    } else {
        evalBinsReal(signal.re, n, step, bins, k, out.re, out.im);
    }
}

}  // namespace dftpick

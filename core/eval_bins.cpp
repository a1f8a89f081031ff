#include <cmath>

#include "core/dftpick.h"
#include "core/kernels.h"
#include "core/scalar_kernel.h"

namespace dftpick {

namespace detail {

#define DFTPICK_LIST_LANE_KERNEL(isa, supported) {#isa, supported, isa::evalBins},
const Kernel kernels[] = {
    DFTPICK_LANE_KERNELS(DFTPICK_LIST_LANE_KERNEL)  // fastest first
    {"scalar", cpuRunsBaseline, evalBinsScalar},
};
#undef DFTPICK_LIST_LANE_KERNEL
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

void evalBins(const ConstComplexView& signal, std::size_t n, double step, RealView bins,
              std::size_t k, const ComplexView& out) {
    if (k == 0) return;  // touches no view: any of them may be null
    detail::bestKernel().eval(signal, n, step, bins, k, out);
}

void evalBins(ConstSplitComplex signal, std::size_t n, double step, const double* bins,
              std::size_t k, SplitComplex out) {
    evalBins(splitView(signal.re, signal.im), n, step, RealView{bins, 1}, k,
             splitView(out.re, out.im));
}

void evalBinsReal(const double* xr, std::size_t n, double step, const double* bins, std::size_t k,
                  double* yr, double* yi) {
    evalBins(splitView(xr, static_cast<const double*>(nullptr)), n, step, RealView{bins, 1}, k,
             splitView(yr, yi));
}

void evalBinsComplex(const double* xr, const double* xi, std::size_t n, double step,
                     const double* bins, std::size_t k, double* yr, double* yi) {
    evalBins(splitView(xr, xi), n, step, RealView{bins, 1}, k, splitView(yr, yi));
}

}  // namespace dftpick

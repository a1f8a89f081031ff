// The kernels built into this module, and the choice among them.
//
// Every kernel computes the same bits as the plain scalar recursion; they
// differ only in speed and in what the CPU must support. The choice is made
// on every call from the CPU's feature bits (no state of our own), and tests
// can call each kernel directly.
#pragma once

#include <cstddef>

namespace dftpick::detail {

using EvalBinsRealFn = void (*)(const double* xr, std::size_t n, double step, const double* bins,
                                std::size_t k, double* yr, double* yi);
using EvalBinsComplexFn = void (*)(const double* xr, const double* xi, std::size_t n, double step,
                                   const double* bins, std::size_t k, double* yr, double* yi);

struct Kernel {
    const char* name;
    bool (*supported)();  // whether this CPU runs it
    EvalBinsRealFn real;
    EvalBinsComplexFn complex;
};

// Fastest first; the last is the plain scalar recursion, which runs anywhere.
extern const Kernel kernels[];
extern const std::size_t kernelCount;

// The first kernel of the list that this CPU runs.
const Kernel& bestKernel();

#if defined(__x86_64__)
inline bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }

// kernels_x86.cpp: the lane kernel compiled per instruction set.
namespace avx2 {
void evalBinsReal(const double* xr, std::size_t n, double step, const double* bins, std::size_t k,
                  double* yr, double* yi);
void evalBinsComplex(const double* xr, const double* xi, std::size_t n, double step,
                     const double* bins, std::size_t k, double* yr, double* yi);
}  // namespace avx2
namespace sse2 {
void evalBinsReal(const double* xr, std::size_t n, double step, const double* bins, std::size_t k,
                  double* yr, double* yi);
void evalBinsComplex(const double* xr, const double* xi, std::size_t n, double step,
                     const double* bins, std::size_t k, double* yr, double* yi);
}  // namespace sse2
#endif

}  // namespace dftpick::detail

// The lane kernel of simd_kernel.inc compiled for 64-bit ARM's Advanced SIMD
// (NEON), part of every AArch64 CPU: the module needs no special flags here
// either. One block per instruction set (listed in kernels.h), each naming
// its lane type, register budget, target attribute and asm register
// constraint, as in kernels_x86.cpp.
#if defined(__aarch64__)

#include <cstddef>
#include <cstring>
#include <utility>

#include "core/kernels.h"
#include "core/samples.h"
#include "core/scalar_kernel.h"
#include "core/strict_fp.h"

namespace dftpick::detail {

typedef double DoubleX2 __attribute__((vector_size(16)));

// 32 vector registers: fifteen vectors of state pairs (30 registers), the
// sample and one temporary, which also takes each coefficient on its way
// into a multiply (AArch64 multiplies read registers only). The barrier's
// "w" is any of v0-v31; "x" would confine the state to v0-v15 and spill.

namespace neon {
using Lanes = DoubleX2;
constexpr std::size_t vectorsInFlight = 15;
#if defined(__clang__)
#define DFTPICK_LANE_TARGET "neon"
#else
#define DFTPICK_LANE_TARGET "+simd"
#endif
#define DFTPICK_LANE_REGISTER "+w"
#include "core/simd_kernel.inc"
}  // namespace neon

}  // namespace dftpick::detail

#endif  // __aarch64__

// The lane kernel of simd_kernel.inc compiled for each x86-64 instruction
// set from the same source, with target attributes on its functions only:
// the module itself is built for the baseline and loads on any x86-64 CPU.
//
// One block per instruction set (listed in kernels.h), each naming:
//   Lanes                  the vector of doubles one lane per bin runs in;
//   vectorsInFlight        the register budget: Lanes vectors per block;
//   DFTPICK_LANE_TARGET    the target attribute its functions carry;
//   DFTPICK_LANE_REGISTER  the asm constraint of one Lanes register.
#if defined(__x86_64__)

#include <cstddef>
#include <cstring>
#include <utility>

#include "core/kernels.h"
#include "core/samples.h"
#include "core/scalar_kernel.h"
#include "core/strict_fp.h"

namespace dftpick::detail {

typedef double DoubleX2 __attribute__((vector_size(16)));
typedef double DoubleX4 __attribute__((vector_size(32)));

// Seven vectors of state pairs (14 registers), the sample and one temporary
// fill the 16 vector registers. Seven independent steps in flight cover most
// of the latency of one step (multiply, subtract, add: about 9 cycles, while
// the two add ports take one vector step per cycle); more would spill state.

namespace avx2 {
using Lanes = DoubleX4;
constexpr std::size_t vectorsInFlight = 7;
#define DFTPICK_LANE_TARGET "avx2"
#define DFTPICK_LANE_REGISTER "+x"
#include "core/simd_kernel.inc"
}  // namespace avx2

namespace sse2 {
using Lanes = DoubleX2;
constexpr std::size_t vectorsInFlight = 7;
#define DFTPICK_LANE_TARGET "sse2"
#define DFTPICK_LANE_REGISTER "+x"
#include "core/simd_kernel.inc"
}  // namespace sse2

}  // namespace dftpick::detail

#endif  // __x86_64__

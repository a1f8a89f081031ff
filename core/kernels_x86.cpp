// The lane kernel of simd_kernel.inc compiled for each x86-64 instruction
// set from the same source, with target attributes on its functions only:
// the module itself is built for the baseline and loads on any x86-64 CPU.
//
// One block per instruction set (listed in kernels.h), each naming:
//   Lanes                  the vector of doubles one lane per bin runs in;
//   registerVectors        the most vectors of a block that keeps both
//                          states in registers (2 registers per vector);
//   wideVectors            the most vectors of a wider block, 0 for none;
//   wideLayout             where a wider block keeps s2 (kernels.h);
//   DFTPICK_LANE_TARGET    the target attribute its functions carry;
//   DFTPICK_LANE_REGISTER  the asm constraint of one Lanes register.
#if defined(__x86_64__)

#include <cstddef>
#include <utility>

#include "core/kernels.h"
#include "core/samples.h"
#include "core/scalar_kernel.h"
#include "core/strict_fp.h"

namespace dftpick::detail {

typedef double DoubleX2 __attribute__((vector_size(16)));
typedef double DoubleX4 __attribute__((vector_size(32)));

// A step (multiply, subtract, add) takes about 9 cycles, while the two add
// ports take one vector step per cycle (two adds each): until about 9
// vectors are in flight, the latency bounds the speed. Seven vectors of
// state pairs, the sample and a temporary fill the 16 vector registers, so
// wider blocks keep s2 in L1: twelve vectors of s1, two samples and two
// temporaries, each vector taking two steps in a row, which writes and
// reads its slot once per two samples. (A slot per step leaves room for 14
// vectors and is up to 4% faster on an idle machine, but at times fell 10-20%
// behind this one beside memory-heavy processes: docs/bench.md.)

namespace avx2 {
using Lanes = DoubleX4;
constexpr std::size_t registerVectors = 7;
constexpr std::size_t wideVectors = 12;
constexpr LaneLayout wideLayout = LaneLayout::twoSamplesPerVector;
#define DFTPICK_LANE_TARGET "avx2"
#define DFTPICK_LANE_REGISTER "+x"
#include "core/simd_kernel.inc"
}  // namespace avx2

namespace sse2 {
using Lanes = DoubleX2;
constexpr std::size_t registerVectors = 7;
constexpr std::size_t wideVectors = 12;
constexpr LaneLayout wideLayout = LaneLayout::twoSamplesPerVector;
#define DFTPICK_LANE_TARGET "sse2"
#define DFTPICK_LANE_REGISTER "+x"
#include "core/simd_kernel.inc"
}  // namespace sse2

}  // namespace dftpick::detail

#endif  // __x86_64__

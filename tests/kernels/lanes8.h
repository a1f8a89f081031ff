// Kernels that only the tests build: the 8-lane kernel's logic compiled for
// a narrower instruction set, so that it runs on CPUs without AVX-512.
#pragma once

#include <vector>

#include "core/kernels.h"

namespace dftpick::test {

// The test-only kernels of this architecture (none but on x86-64).
std::vector<detail::Kernel> testOnlyKernels();

}  // namespace dftpick::test

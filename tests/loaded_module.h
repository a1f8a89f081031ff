// What the gateway tests share: the module under test, loaded from its
// file in either storage flavour (DFTPICK_MODULE_PATH and
// DFTPICK_INTERLEAVED_MODULE_PATH, which CMake sets for each test program),
// a flavour's name in test output, and random sample values.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <vector>

#include "host.h"
#include "loader.h"

namespace standin {
inline void PrintTo(Storage s, std::ostream* os) { *os << storageName(s); }
}  // namespace standin

namespace gatewaytest {

// Each flavour loaded once, when first asked for.
inline const standin::Module& moduleFor(standin::Storage s) {
    static const standin::Module split(DFTPICK_MODULE_PATH);
    static const standin::Module interleaved(DFTPICK_INTERLEAVED_MODULE_PATH);
    return s == standin::Storage::Split ? split : interleaved;
}

// n values drawn evenly from [-1, 1), the same for the same seed.
inline std::vector<double> randomValues(std::size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& e : v) e = u(gen);
    return v;
}

}  // namespace gatewaytest

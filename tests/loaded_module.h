// What the gateway tests share: the module under test, loaded from its
// file in either storage flavour (DFTPICK_MODULE_PATH and
// DFTPICK_INTERLEAVED_MODULE_PATH, which CMake sets for each test program),
// a flavour's name in test output, and random sample values.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <string>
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

// A call that the interrupt stopped after `after` answered polls (of the
// host's flag, counted from `polls`): the module's error, no result, and no
// array of its own left behind (`live` arrays before the call).
inline void expectInterrupted(const standin::CallResult& r, const char* function,
                              std::size_t live, std::size_t polls, std::size_t after) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorId, "dftpick:interrupted");
    EXPECT_EQ(r.errorMessage, std::string(function) + ": interrupted; no result");
    EXPECT_EQ(r.slots[0], nullptr);
    EXPECT_EQ(standin::liveArrays(), live);
    // No more work, and no more asking, once the answer is yes.
    EXPECT_EQ(standin::interruptPolls() - polls, after + 1);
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

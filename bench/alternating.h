// The timing harness of the benchmarks that hold two ways of making the same
// calls side by side (compare_calls.cpp: two builds of the core;
// stop_cost.cpp: evalBins and its stoppable form). Per-call differences of a
// few percent are lost in the noise between separate runs on a shared
// machine; here the two ways alternate batch by batch in one process, so any
// slow period hits both, and the fastest batch of each is compared: a call
// is a fixed amount of work, and its fastest run is the one nothing
// disturbed. The change at the tenth-fastest batch shows the spread.
// Header only: scripts/bench-compare compiles compare_calls.cpp by itself.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct Case {
    std::size_t n;
    std::size_t k;
    bool complex;
};

// A case's random signal (both parts; the real one alone for a real case),
// its bins (whole numbers spread over the signal's length) and room for the
// results, the same for every run of the case.
struct CaseData {
    std::vector<double> xr, xi, bins, yr, yi;

    explicit CaseData(const Case& c) : xr(c.n), xi(c.n), bins(c.k), yr(c.k), yi(c.k) {
        std::mt19937_64 rng(c.n * 1000003u + c.k);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        for (double& v : xr) v = uniform(rng);
        for (double& v : xi) v = uniform(rng);
        for (std::size_t b = 0; b < c.k; ++b) {
            bins[b] = 1.0 + static_cast<double>((b * 7919 + 3) % c.n);
        }
    }
};

// call(0) and call(1), batch by batch, and one row of the table: ns per
// call of each (fastest batch), the change, and the change at the
// tenth-fastest batch, with timeDigits and changeDigits decimals.
template <class Call>
void alternate(const Case& c, int batches, Call call, int timeDigits, int changeDigits) {
    // Batches of at least ~20 microseconds, so the clock's own cost is small.
    const std::size_t work = c.n * c.k;
    const int calls = work >= 20000 ? 1 : static_cast<int>(20000 / work);
    std::vector<double> times[2];
    for (int batch = 0; batch < batches; ++batch) {
        for (int which = 0; which < 2; ++which) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i) {
                call(which);
                __asm__ volatile("" ::: "memory");
            }
            const std::chrono::duration<double, std::nano> took =
                std::chrono::steady_clock::now() - start;
            times[which].push_back(took.count() / calls);
        }
    }
    for (auto& t : times) std::sort(t.begin(), t.end());
    const std::size_t tenth = times[0].size() / 10;
    std::printf("| %s | %zu | %zu | %.*f | %.*f | %+.*f%% | %+.*f%% |\n",
                c.complex ? "complex" : "real", c.n, c.k, timeDigits, times[0][0], timeDigits,
                times[1][0], changeDigits, 100.0 * (times[1][0] / times[0][0] - 1.0),
                changeDigits, 100.0 * (times[1][tenth] / times[0][tenth] - 1.0));
    std::fflush(stdout);
}

// The cases of argv[arg..]: [batches] N K real|complex ..., batches at
// least 10 (else defaultBatches). Prints the usage or the bad case and
// returns false when they do not read so.
inline bool readCases(int argc, char** argv, int arg, int defaultBatches, int& batches,
                      std::vector<Case>& cases) {
    batches = defaultBatches;
    if (argc > arg && (argc - arg) % 3 == 1) batches = std::atoi(argv[arg++]);
    if (batches < 10 || (argc - arg) % 3 != 0 || argc == arg) {
        std::fprintf(stderr, "usage: %s [batches >= 10] N K real|complex ...\n", argv[0]);
        return false;
    }
    for (; arg < argc; arg += 3) {
        const long n = std::atol(argv[arg]);
        const long k = std::atol(argv[arg + 1]);
        const std::string kind = argv[arg + 2];
        if (n < 1 || k < 1 || (kind != "real" && kind != "complex")) {
            std::fprintf(stderr, "bad case: %s %s %s\n", argv[arg], argv[arg + 1],
                         argv[arg + 2]);
            return false;
        }
        cases.push_back(
            {static_cast<std::size_t>(n), static_cast<std::size_t>(k), kind == "complex"});
    }
    return true;
}

}  // namespace bench

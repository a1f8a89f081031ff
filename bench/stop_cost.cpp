// What the checks of the stoppable evaluation cost: evalBins and
// evalBinsStoppable, with a check that reads a flag as a host's would, on
// the same calls, alternating batch by batch in one process so that any slow
// period hits both; the fastest batch of each is compared (a call is a fixed
// amount of work, and its fastest run is the one nothing disturbed), and
// the change at the tenth-fastest batch shows the scatter.
//
// Usage: dftpick_stop_cost [batches] N K real|complex ...
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/dftpick.h"

namespace {

// Where a host's signal handler would note an interrupt.
volatile std::sig_atomic_t pendingSignal = 0;

bool signalPending(void*) noexcept { return pendingSignal != 0; }

struct Case {
    std::size_t n;
    std::size_t k;
    bool complex;
};

void compare(const Case& c, int batches) {
    std::vector<double> xr(c.n), xi(c.n), bins(c.k), yr(c.k), yi(c.k);
    std::mt19937_64 rng(c.n * 1000003u + c.k);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& v : xr) v = uniform(rng);
    for (double& v : xi) v = uniform(rng);
    for (std::size_t b = 0; b < c.k; ++b) {
        bins[b] = 1.0 + static_cast<double>((b * 7919 + 3) % c.n);
    }
    const dftpick::ConstComplexView x =
        dftpick::splitView(xr.data(), c.complex ? xi.data() : nullptr);
    const dftpick::ComplexView y = dftpick::splitView(yr.data(), yi.data());
    const dftpick::StopCheck check{signalPending, nullptr};
    const std::size_t work = c.n * c.k;
    const int calls = work >= 20000 ? 1 : static_cast<int>(20000 / work);
    std::vector<double> times[2];
    for (int batch = 0; batch < batches; ++batch) {
        for (int which = 0; which < 2; ++which) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i) {
                const double step = dftpick::binStep(c.n);
                if (which == 0) {
                    dftpick::evalBins(x, c.n, step, {bins.data(), 1}, c.k, y);
                } else if (!dftpick::evalBinsStoppable(x, c.n, step, {bins.data(), 1}, c.k, y,
                                                       check)) {
                    std::abort();
                }
                __asm__ volatile("" ::: "memory");
            }
            const std::chrono::duration<double, std::nano> took =
                std::chrono::steady_clock::now() - start;
            times[which].push_back(took.count() / calls);
        }
    }
    for (auto& t : times) std::sort(t.begin(), t.end());
    const std::size_t tenth = times[0].size() / 10;
    std::printf("| %s | %zu | %zu | %.0f | %.0f | %+.2f%% | %+.2f%% |\n",
                c.complex ? "complex" : "real", c.n, c.k, times[0][0], times[1][0],
                100.0 * (times[1][0] / times[0][0] - 1.0),
                100.0 * (times[1][tenth] / times[0][tenth] - 1.0));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    int batches = 300;
    if (argc > 1 && (argc - 1) % 3 == 1) batches = std::atoi(argv[arg++]);
    if (batches < 10 || (argc - arg) % 3 != 0 || argc == arg) {
        std::fprintf(stderr, "usage: %s [batches >= 10] N K real|complex ...\n", argv[0]);
        return 2;
    }
    std::printf("| signal | N | K | evalBins (ns) | stoppable (ns) | change | at p10 |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (; arg < argc; arg += 3) {
        const long n = std::atol(argv[arg]);
        const long k = std::atol(argv[arg + 1]);
        const std::string kind = argv[arg + 2];
        if (n < 1 || k < 1 || (kind != "real" && kind != "complex")) {
            std::fprintf(stderr, "bad case: %s %s %s\n", argv[arg], argv[arg + 1],
                         argv[arg + 2]);
            return 2;
        }
        compare({static_cast<std::size_t>(n), static_cast<std::size_t>(k), kind == "complex"},
                batches);
    }
    return 0;
}

// Short calls of two builds of the core side by side: this tree's and a
// reference revision's, compiled into the namespace dftpick_ref (see
// scripts/bench-compare). Per-call differences of a few percent are lost in
// the noise between separate benchmark runs on a shared machine; here the
// two builds alternate batch by batch in one process, so any slow period
// hits both, and the fastest batch of each is compared: a short call is a
// fixed amount of work, and its fastest run is the one nothing disturbed.
//
// Usage: dftpick_compare_calls [--kernel NAME] [batches] N K real|complex ...
// (--kernel: both builds' lane kernel of that name, forced, for every bin
// count; otherwise each build's evalBins, which picks the best.)
// Prints one line per case: ns per call of each build (fastest batch), the
// change, and the change at the tenth-fastest percentile as a check.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#define dftpick dftpick_ref
#include DFTPICK_REF_HEADER
#undef dftpick
#include "core/dftpick.h"
#include "core/kernels.h"

// The reference's kernel table, for --kernel: declared as this tree's
// kernels.h has it (a reference with another table cannot be forced).
namespace dftpick_ref::detail {
struct Kernel {
    const char* name;
    bool (*supported)();
    void (*eval)(const ConstComplexView& x, std::size_t n, double step, RealView bins,
                 std::size_t k, const ComplexView& y);
    // the entries not used here, but part of each element's size
    const void* evalStoppable;
    const void* shape;
    const void* signals;
    const void* coefficients;
};
static_assert(sizeof(Kernel) == sizeof(dftpick::detail::Kernel),
              "the reference's kernel table as this tree's");
extern const Kernel kernels[];
extern const std::size_t kernelCount;
}  // namespace dftpick_ref::detail

namespace {

// The forced kernel of each build, or null.
const dftpick_ref::detail::Kernel* refKernel = nullptr;
const dftpick::detail::Kernel* treeKernel = nullptr;

template <class Kernel>
const Kernel* kernelNamed(const Kernel* kernels, std::size_t count, const std::string& name) {
    for (std::size_t i = 0; i < count; ++i) {
        if (name == kernels[i].name && kernels[i].supported()) return &kernels[i];
    }
    return nullptr;
}

struct Case {
    std::size_t n;
    std::size_t k;
    bool complex;
};

// The same calls as bench_bins.cpp's: the step computed on every call, as
// the gateway does.
template <bool Reference>
void call(const Case& c, const std::vector<double>& xr, const std::vector<double>& xi,
          const std::vector<double>& bins, std::vector<double>& yr, std::vector<double>& yi) {
    const double* signalIm = c.complex ? xi.data() : nullptr;
    if constexpr (Reference) {
        const double step = dftpick_ref::binStep(c.n);
        if (refKernel != nullptr) {
            refKernel->eval({xr.data(), signalIm, 1}, c.n, step, {bins.data(), 1}, c.k,
                            {yr.data(), yi.data(), 1});
            return;
        }
        dftpick_ref::evalBins({xr.data(), signalIm}, c.n, step, bins.data(), c.k,
                              {yr.data(), yi.data()});
    } else {
        const double step = dftpick::binStep(c.n);
        if (treeKernel != nullptr) {
            treeKernel->eval({xr.data(), signalIm, 1}, c.n, step, {bins.data(), 1}, c.k,
                             {yr.data(), yi.data(), 1});
            return;
        }
        dftpick::evalBins({xr.data(), signalIm}, c.n, step, bins.data(), c.k,
                          {yr.data(), yi.data()});
    }
}

void compare(const Case& c, int batches) {
    std::vector<double> xr(c.n), xi(c.n), bins(c.k), yr(c.k), yi(c.k);
    std::mt19937_64 rng(c.n * 1000003u + c.k);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& v : xr) v = uniform(rng);
    for (double& v : xi) v = uniform(rng);
    for (std::size_t b = 0; b < c.k; ++b) {
        bins[b] = 1.0 + static_cast<double>((b * 7919 + 3) % c.n);
    }
    // Batches of at least ~20 microseconds, so the clock's own cost is small.
    const std::size_t work = c.n * c.k;
    const int calls = work >= 20000 ? 1 : static_cast<int>(20000 / work);
    std::vector<double> times[2];
    for (int batch = 0; batch < batches; ++batch) {
        for (int which = 0; which < 2; ++which) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i) {
                if (which == 0) {
                    call<true>(c, xr, xi, bins, yr, yi);
                } else {
                    call<false>(c, xr, xi, bins, yr, yi);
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
    std::printf("| %s | %zu | %zu | %.1f | %.1f | %+.1f%% | %+.1f%% |\n",
                c.complex ? "complex" : "real", c.n, c.k, times[0][0], times[1][0],
                100.0 * (times[1][0] / times[0][0] - 1.0),
                100.0 * (times[1][tenth] / times[0][tenth] - 1.0));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    if (argc > 2 && std::string(argv[1]) == "--kernel") {
        refKernel = kernelNamed(dftpick_ref::detail::kernels, dftpick_ref::detail::kernelCount,
                                argv[2]);
        treeKernel = kernelNamed(dftpick::detail::kernels, dftpick::detail::kernelCount, argv[2]);
        if (refKernel == nullptr || treeKernel == nullptr) {
            std::fprintf(stderr, "no kernel %s that this CPU runs in both builds\n", argv[2]);
            return 2;
        }
        std::printf("Kernel: %s, forced\n\n", argv[2]);
        arg = 3;
    }
    int batches = 3000;
    if (argc > arg && (argc - arg) % 3 == 1) batches = std::atoi(argv[arg++]);
    if (batches < 10 || (argc - arg) % 3 != 0 || argc == arg) {
        std::fprintf(stderr, "usage: %s [batches >= 10] N K real|complex ...\n", argv[0]);
        return 2;
    }
    std::printf("| signal | N | K | reference (ns) | this tree (ns) | change | at p10 |\n");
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

// Short calls of two builds of the core side by side: this tree's and a
// reference revision's, compiled into the namespace dftpick_ref (see
// scripts/bench-compare), alternating batch by batch in one process
// (bench/alternating.h).
//
// Usage: dftpick_compare_calls [--kernel NAME] [batches] N K real|complex ...
// (--kernel: both builds' lane kernel of that name, forced, for every bin
// count; otherwise each build's evalBins, which picks the best.)
// Prints one line per case: ns per call of each build (fastest batch), the
// change, and the change at the tenth-fastest percentile as a check.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/alternating.h"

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

using bench::Case;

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
    bench::CaseData d(c);
    bench::alternate(
        c, batches,
        [&](int which) {
            if (which == 0) {
                call<true>(c, d.xr, d.xi, d.bins, d.yr, d.yi);
            } else {
                call<false>(c, d.xr, d.xi, d.bins, d.yr, d.yi);
            }
        },
        1, 1);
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
    int batches = 0;
    std::vector<Case> cases;
    if (!bench::readCases(argc, argv, arg, 3000, batches, cases)) return 2;
    std::printf("| signal | N | K | reference (ns) | this tree (ns) | change | at p10 |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Case& c : cases) compare(c, batches);
    return 0;
}

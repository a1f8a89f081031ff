// Time per sample-bin of the plain scalar recursion, the dispatched lane
// kernel and FFTW (the whole spectrum, then the wanted bins picked), over
// signal lengths and bin counts, real and complex. One run; the ratios are
// computed from its medians by report.py.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/bin_formulas.h"
#include "core/block_plan.h"
#include "core/dftpick.h"
#include "core/kernels.h"
#include "core/opaque.h"
#include "core/samples.h"
#include "core/scalar_kernel.h"
#include "core/strict_fp.h"

// The AVX2 lane kernel compiled once more for other budgets of block
// widths (LaneBudget in core/block_plan.h), so that the layouts are compared in
// one run, also under memory load (scripts/bench). Only the budget differs
// from the module's own avx2 kernel, whose plan is the fourth variant.
namespace dftpick::detail {
typedef double BenchX4 __attribute__((vector_size(32)));

namespace layout_registers7 {  // the kernel before wide blocks: 7 vectors at most
using Lanes = BenchX4;
constexpr LaneBudget laneBudget{7, 0, 0};
#define DFTPICK_LANE_TARGET "avx2"
#define DFTPICK_LANE_REGISTER "+x"
#include "core/simd_kernel.inc"
}  // namespace layout_registers7

namespace layout_l1slots14 {  // every wide block with a slot per step
using Lanes = BenchX4;
constexpr LaneBudget laneBudget{7, 0, 14};
#define DFTPICK_LANE_TARGET "avx2"
#define DFTPICK_LANE_REGISTER "+x"
#include "core/simd_kernel.inc"
}  // namespace layout_l1slots14

namespace layout_twosamples12 {  // the kernel before the plan could pick 14
using Lanes = BenchX4;
constexpr LaneBudget laneBudget{7, 12, 0};
#define DFTPICK_LANE_TARGET "avx2"
#define DFTPICK_LANE_REGISTER "+x"
#include "core/simd_kernel.inc"
}  // namespace layout_twosamples12

}  // namespace dftpick::detail

namespace {

struct Case {
    std::size_t n;
    std::size_t k;
};

// The grid, and the cases the speed targets name.
std::vector<Case> cases() {
    std::vector<Case> list;
    for (std::size_t n :
         {std::size_t{64}, std::size_t{1024}, std::size_t{65536}, std::size_t{1} << 20}) {
        for (std::size_t k : {1, 4, 28, 280}) list.push_back({n, k});
    }
    list.push_back({65536, 140});
    list.push_back({64, 20000});
    return list;
}

// Where the layouts differ: many vectors on a long and a short signal.
std::vector<Case> layoutCases(bool complex) {
    const std::size_t k = complex ? 140 : 280;
    return {{65536, k}, {1024, k}, {64, 20000}};
}

struct Input {
    std::vector<double> xr, xi, bins;
    std::vector<double> yr, yi;
};

Input makeInput(Case c) {
    Input in;
    std::mt19937_64 rng(c.n * 1000003u + c.k);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    in.xr.resize(c.n);
    in.xi.resize(c.n);
    for (double& v : in.xr) v = uniform(rng);
    for (double& v : in.xi) v = uniform(rng);
    // Whole-number bins spread over the spectrum (so FFTW has them too).
    for (std::size_t b = 0; b < c.k; ++b) {
        in.bins.push_back(1.0 + static_cast<double>((b * 7919 + 3) % c.n));
    }
    in.yr.resize(c.k);
    in.yi.resize(c.k);
    return in;
}

void report(benchmark::State& state, Case c) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.n * c.k));
    state.counters["n"] = static_cast<double>(c.n);
    state.counters["k"] = static_cast<double>(c.k);
}

void scalar(benchmark::State& state, Case c, bool complex) {
    Input in = makeInput(c);
    const dftpick::detail::Kernel& plain =
        dftpick::detail::kernels[dftpick::detail::kernelCount - 1];
    for (auto _ : state) {
        const double step = dftpick::binStep(c.n);  // as in every call
        plain.eval(dftpick::splitView(in.xr.data(), complex ? in.xi.data() : nullptr), c.n, step,
                   {in.bins.data(), 1}, c.k, dftpick::splitView(in.yr.data(), in.yi.data()));
        benchmark::DoNotOptimize(in.yr.data());
        benchmark::ClobberMemory();
    }
    report(state, c);
}

void dispatched(benchmark::State& state, Case c, bool complex) {
    Input in = makeInput(c);
    for (auto _ : state) {
        // What the gateway does on every call, step included.
        const double step = dftpick::binStep(c.n);
        dftpick::evalBins({in.xr.data(), complex ? in.xi.data() : nullptr}, c.n, step,
                          in.bins.data(), c.k, {in.yr.data(), in.yi.data()});
        benchmark::DoNotOptimize(in.yr.data());
        benchmark::ClobberMemory();
    }
    report(state, c);
}

// One of the layout variants above, or a kernel of the list forced, called
// as the gateway calls the kernel.
void layout(benchmark::State& state, Case c, bool complex, dftpick::detail::EvalBinsFn eval) {
    Input in = makeInput(c);
    for (auto _ : state) {
        const double step = dftpick::binStep(c.n);
        eval(dftpick::splitView(in.xr.data(), complex ? in.xi.data() : nullptr), c.n, step,
             {in.bins.data(), 1}, c.k, dftpick::splitView(in.yr.data(), in.yi.data()));
        benchmark::DoNotOptimize(in.yr.data());
        benchmark::ClobberMemory();
    }
    report(state, c);
}

// Bin b (whole, counted from 1) of an FFTW spectrum, which has the same sign
// convention. re/im advance by stride doubles per bin; a real signal's r2c
// output holds bins up to n/2 only, the rest are their conjugates.
void pick(const Input& in, std::size_t n, const double* re, const double* im, std::size_t stride,
          bool halfSpectrum, double* yr, double* yi) {
    for (std::size_t b = 0; b < in.bins.size(); ++b) {
        const std::size_t m = static_cast<std::size_t>(in.bins[b] - 1.0) % n;
        if (halfSpectrum && m > n / 2) {
            yr[b] = re[(n - m) * stride];
            yi[b] = -im[(n - m) * stride];
        } else {
            yr[b] = re[m * stride];
            yi[b] = im[m * stride];
        }
    }
}

// FFTW on one thread, with an FFTW_ESTIMATE plan made before timing: r2c
// straight from the samples for a real signal; for a complex one, c2c of an
// interleaved copy (FFTW's usual layout) made before timing.
void fftw(benchmark::State& state, Case c, bool complex) {
    Input in = makeInput(c);
    const int n = static_cast<int>(c.n);
    fftw_complex* spectrum = fftw_alloc_complex(c.n);
    fftw_complex* interleaved = fftw_alloc_complex(c.n);
    for (std::size_t j = 0; j < c.n; ++j) {
        interleaved[j][0] = in.xr[j];
        interleaved[j][1] = in.xi[j];
    }
    const fftw_plan plan =
        complex ? fftw_plan_dft_1d(n, interleaved, spectrum, FFTW_FORWARD, FFTW_ESTIMATE)
                : fftw_plan_dft_r2c_1d(n, in.xr.data(), spectrum, FFTW_ESTIMATE);
    for (auto _ : state) {
        fftw_execute(plan);
        pick(in, c.n, &spectrum[0][0], &spectrum[0][1], 2, !complex, in.yr.data(), in.yi.data());
        benchmark::DoNotOptimize(in.yr.data());
        benchmark::ClobberMemory();
    }
    report(state, c);
    // Both sides must compute the same thing for the comparison to mean
    // anything: a wrong bin would differ by about sqrt(n), the typical size
    // of a bin of these signals; rounding differs by far less.
    std::vector<double> wantR(c.k), wantI(c.k);
    dftpick::evalBins({in.xr.data(), complex ? in.xi.data() : nullptr}, c.n, dftpick::binStep(c.n),
                      in.bins.data(), c.k, {wantR.data(), wantI.data()});
    double worst = 0.0;
    for (std::size_t b = 0; b < c.k; ++b) {
        worst = std::fmax(worst, std::hypot(in.yr[b] - wantR[b], in.yi[b] - wantI[b]));
    }
    const double relative = worst / std::sqrt(static_cast<double>(c.n));
    state.counters["fftw_difference"] = relative;
    if (!(relative < 1e-3)) state.SkipWithError("FFTW and dftpick disagree");
    fftw_destroy_plan(plan);
    fftw_free(interleaved);
    fftw_free(spectrum);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::AddCustomContext("dftpick_kernel", dftpick::detail::bestKernel().name);
    benchmark::AddCustomContext("compiler", __VERSION__);
    for (bool complex : {false, true}) {
        const std::string signal = complex ? "complex" : "real";
        for (Case c : cases()) {
            const std::string size = "/" + std::to_string(c.n) + "/" + std::to_string(c.k);
            benchmark::RegisterBenchmark((signal + "/scalar" + size).c_str(), scalar, c, complex);
            benchmark::RegisterBenchmark((signal + "/kernel" + size).c_str(), dispatched, c,
                                         complex);
            benchmark::RegisterBenchmark((signal + "/fftw" + size).c_str(), fftw, c, complex);
        }
    }
    // Every lane kernel this CPU runs, forced, side by side on the grid: on an
    // AVX-512 CPU the 8-lane kernel against AVX2 in one run.
    for (std::size_t i = 0; i + 1 < dftpick::detail::kernelCount; ++i) {
        const dftpick::detail::Kernel& kernel = dftpick::detail::kernels[i];
        if (!kernel.supported()) continue;
        for (bool complex : {false, true}) {
            const std::string signal = complex ? "complex" : "real";
            for (Case c : cases()) {
                const std::string size = "/" + std::to_string(c.n) + "/" + std::to_string(c.k);
                benchmark::RegisterBenchmark(
                    (signal + "/forced-" + kernel.name + size).c_str(), layout, c, complex,
                    kernel.eval);
            }
        }
    }
    if (dftpick::detail::cpuHasAvx2()) {
        struct Variant {
            const char* name;
            dftpick::detail::EvalBinsFn eval;
        };
        const Variant variants[] = {
            {"registers7", dftpick::detail::layout_registers7::evalBins},
            {"l1slots14", dftpick::detail::layout_l1slots14::evalBins},
            {"twosamples12", dftpick::detail::layout_twosamples12::evalBins},
            {"plan", dftpick::detail::avx2::evalBins},
        };
        for (bool complex : {false, true}) {
            const std::string signal = complex ? "complex" : "real";
            for (Case c : layoutCases(complex)) {
                const std::string size = "/" + std::to_string(c.n) + "/" + std::to_string(c.k);
                for (const Variant& v : variants) {
                    benchmark::RegisterBenchmark((signal + "/layout-" + v.name + size).c_str(),
                                                 layout, c, complex, v.eval);
                }
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

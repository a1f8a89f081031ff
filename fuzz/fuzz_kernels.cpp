// Differential target: every kernel this CPU runs, and the dispatching
// entry point, against the plain scalar recursion (the last kernel), on
// fuzzed signal lengths, bin lists and samples, real and complex. Every
// result must be the same bits (NaN matching NaN, see fuzz_doubles.h). The
// samples are also cut into a stack of signals of equal length (their count
// from the sizes), which every kernel's many-signal entry and the public
// evalSignals and evalSignalsStoppable must give each signal's bits for.
//
// Input, read through FuzzedDataProvider: whether complex, N (<= 4096) and
// K (<= 300), then a pool of doubles of mixed kinds that the bins and then
// the samples take in turn (fuzz_doubles.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/dftpick.h"
#include "core/bin_formulas.h"
#include "core/kernels.h"
#include "fuzz_doubles.h"
#include "tests/kernels/lanes8.h"

namespace {

using dftpick::detail::Kernel;

// The kernels of the list and the test-only ones (the 8-lane logic on
// AVX2), the plain scalar recursion last.
const std::vector<Kernel>& kernelsUnderTest() {
    static const std::vector<Kernel> list = [] {
        std::vector<Kernel> all(dftpick::detail::kernels,
                                dftpick::detail::kernels + dftpick::detail::kernelCount - 1);
        for (const Kernel& kernel : dftpick::test::testOnlyKernels()) all.push_back(kernel);
        all.push_back(dftpick::detail::kernels[dftpick::detail::kernelCount - 1]);
        return all;
    }();
    return list;
}

constexpr std::size_t maxSamples = 4096;
constexpr std::size_t maxBins = 300;

// Written into every output before a run, so an element a kernel leaves
// unwritten cannot pass for a result: a signalling NaN, which no arithmetic
// produces (every result element is the result of a product or a sum).
constexpr std::uint64_t unwrittenBits = 0x7ff00000deadbeefULL;

struct Output {
    std::vector<double> re;
    std::vector<double> im;
    explicit Output(std::size_t k) : re(k), im(k) {
        for (std::size_t i = 0; i < k; ++i) {
            std::memcpy(&re[i], &unwrittenBits, sizeof(double));
            std::memcpy(&im[i], &unwrittenBits, sizeof(double));
        }
    }
};

bool unwritten(double got) { return fuzzdoubles::bitsOf(got) == unwrittenBits; }

void expectSame(const Output& got, const Output& want, const char* what) {
    for (std::size_t i = 0; i < want.re.size(); ++i) {
        if (unwritten(got.re[i]) || unwritten(got.im[i]) || unwritten(want.re[i]) ||
            unwritten(want.im[i]) || !fuzzdoubles::sameValue(got.re[i], want.re[i]) ||
            !fuzzdoubles::sameValue(got.im[i], want.im[i])) {
            fuzzdoubles::fail(what, i, got.re[i], got.im[i], want.re[i], want.im[i]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool complex = in.ConsumeBool();
    const std::size_t n = fuzzdoubles::consumeCount(in, 40, maxSamples);
    const std::size_t k = fuzzdoubles::consumeCount(in, 40, maxBins);
    fuzzdoubles::DoublePool values(in, maxBins + 2 * maxSamples);

    // Exactly sized, so the sanitizer sees any read or write past an end.
    // Empty vectors may have no storage at all, as the host's views may not.
    std::vector<double> bins(k);
    for (double& b : bins) b = values.next();
    std::vector<double> xr(n);
    std::vector<double> xi(complex ? n : 0);
    for (std::size_t j = 0; j < n; ++j) {
        xr[j] = values.next();
        if (complex) xi[j] = values.next();
    }
    const double step = dftpick::binStep(n);

    auto evaluate = [&](const Kernel& kernel, Output& out) {
        kernel.eval(dftpick::splitView(xr.data(), complex ? xi.data() : nullptr), n, step,
                    {bins.data(), 1}, k, dftpick::splitView(out.re.data(), out.im.data()));
    };

    const std::vector<Kernel>& kernels = kernelsUnderTest();
    const Kernel& scalar = kernels.back();
    Output want(k);
    evaluate(scalar, want);

    for (std::size_t i = 0; i + 1 < kernels.size(); ++i) {
        const Kernel& kernel = kernels[i];
        if (!kernel.supported()) continue;
        Output got(k);
        evaluate(kernel, got);
        expectSame(got, want, kernel.name);
    }

    // Every kernel's checked instances, the scalar one's too, with their
    // recursions cut into chunks of a few samples (an even number, from the
    // input's sizes): the same bits.
    const dftpick::StopCheck never{[](void*) noexcept { return false; }, nullptr};
    const dftpick::detail::ChunkStop chunks{never, 2 + 2 * ((n + k) % 8)};
    for (const Kernel& kernel : kernels) {
        if (!kernel.supported()) continue;
        Output got(k);
        if (!kernel.evalStoppable(dftpick::splitView(xr.data(), complex ? xi.data() : nullptr), n,
                                  step, {bins.data(), 1}, k,
                                  dftpick::splitView(got.re.data(), got.im.data()), chunks)) {
            __builtin_trap();  // a check that never says stop stopped it
        }
        expectSame(got, want, kernel.name);
    }

    // A stack of m signals of len samples each: every kernel's many-signal
    // entry (at most blockBins bins, the coefficients given), then the
    // public functions, against the scalar recursion on each signal alone.
    const std::size_t m = 1 + (7 * n + k) % 9;
    const std::size_t len = n / m;
    if (len >= 1) {
        const double stackStep = dftpick::binStep(len);
        const std::size_t stackBins = k < dftpick::blockBins ? k : dftpick::blockBins;
        Output each(m * k);
        for (std::size_t s = 0; s < m; ++s) {
            const std::size_t at = s * len;
            scalar.eval(dftpick::splitView(xr.data() + at, complex ? xi.data() + at : nullptr),
                        len, stackStep, {bins.data(), 1}, k,
                        dftpick::splitView(each.re.data() + s * k, each.im.data() + s * k));
        }
        std::vector<dftpick::detail::BinCoefficients> co(stackBins);
        for (std::size_t b = 0; b < stackBins; ++b)
            co[b] = dftpick::detail::binCoefficients(bins[b], stackStep);
        const dftpick::ConstComplexView stack =
            dftpick::splitView(xr.data(), complex ? xi.data() : nullptr);
        for (const Kernel& kernel : kernels) {
            if (!kernel.supported() || kernel.signals == nullptr) continue;
            // Results k apart, as the public functions lay them out; the
            // bins past stackBins are left as they were.
            Output got(m * k);
            kernel.signals(stack, len, m, co.data(), stackBins,
                           dftpick::splitView(got.re.data(), got.im.data()), k);
            for (std::size_t s = 0; s < m; ++s) {
                for (std::size_t b = 0; b < stackBins; ++b) {
                    const std::size_t j = s * k + b;
                    if (unwritten(got.re[j]) || unwritten(got.im[j]) ||
                        !fuzzdoubles::sameValue(got.re[j], each.re[j]) ||
                        !fuzzdoubles::sameValue(got.im[j], each.im[j])) {
                        fuzzdoubles::fail(kernel.name, j, got.re[j], got.im[j], each.re[j],
                                          each.im[j]);
                    }
                }
            }
        }
        Output got(m * k);
        dftpick::evalSignals(stack, len, m, stackStep, {bins.data(), 1}, k,
                             dftpick::splitView(got.re.data(), got.im.data()));
        expectSame(got, each, "evalSignals");
        Output checked(m * k);
        if (!dftpick::evalSignalsStoppable(stack, len, m, stackStep, {bins.data(), 1}, k,
                                           dftpick::splitView(checked.re.data(), checked.im.data()),
                                           never)) {
            __builtin_trap();
        }
        expectSame(checked, each, "evalSignalsStoppable");
    }

    // The public entry point, within its precondition.
    if (n >= 1 || k == 0) {
        Output got(k);
        dftpick::evalBins({xr.data(), complex ? xi.data() : nullptr}, n, step, bins.data(), k,
                          {got.re.data(), got.im.data()});
        expectSame(got, want, "evalBins");
        Output checked(k);
        if (!dftpick::evalBinsStoppable({xr.data(), complex ? xi.data() : nullptr, 1}, n, step,
                                        {bins.data(), 1}, k,
                                        dftpick::splitView(checked.re.data(), checked.im.data()),
                                        never)) {
            __builtin_trap();
        }
        expectSame(checked, want, "evalBinsStoppable");
    }
    return 0;
}

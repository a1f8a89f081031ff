// What the checks of the stoppable evaluation cost: evalBins and
// evalBinsStoppable, with a check that reads a flag as a host's would, on
// the same calls, alternating batch by batch in one process
// (bench/alternating.h).
//
// Usage: dftpick_stop_cost [batches] N K real|complex ...
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/alternating.h"
#include "core/dftpick.h"

namespace {

// Where a host's signal handler would note an interrupt.
volatile std::sig_atomic_t pendingSignal = 0;

bool signalPending(void*) noexcept { return pendingSignal != 0; }

using bench::Case;

void compare(const Case& c, int batches) {
    bench::CaseData d(c);
    const dftpick::ConstComplexView x =
        dftpick::splitView(d.xr.data(), c.complex ? d.xi.data() : nullptr);
    const dftpick::ComplexView y = dftpick::splitView(d.yr.data(), d.yi.data());
    const dftpick::RealView bins{d.bins.data(), 1};
    const dftpick::StopCheck check{signalPending, nullptr};
    bench::alternate(
        c, batches,
        [&](int which) {
            const double step = dftpick::binStep(c.n);
            if (which == 0) {
                dftpick::evalBins(x, c.n, step, bins, c.k, y);
            } else if (!dftpick::evalBinsStoppable(x, c.n, step, bins, c.k, y, check)) {
                std::abort();
            }
        },
        0, 2);
}

}  // namespace

int main(int argc, char** argv) {
    int batches = 0;
    std::vector<Case> cases;
    if (!bench::readCases(argc, argv, 1, 300, batches, cases)) return 2;
    std::printf("| signal | N | K | evalBins (ns) | stoppable (ns) | change | at p10 |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Case& c : cases) compare(c, batches);
    return 0;
}

// How a lane kernel splits a list of bins into blocks, and where each
// block keeps its recursion's states: a pure function of the bin count, the
// signal length and the instruction set's register budget, so that it can
// be tested on its own (tests/kernels) and the benchmark can set budgets of
// its own.
#pragma once

#include <cstddef>

namespace dftpick::detail {

// Where a block of a lane kernel (simd_kernel.inc) keeps the recursion's two
// states, s1 (the newest) and s2:
//   bothInRegisters      both, in registers: two registers per vector;
//   olderInL1            s1 in a register, s2 in a slot in memory that
//                        each step writes (s1) and the next one reads back;
//   twoSamplesPerVector  s1 in a register, s2 in a slot; each vector takes
//                        two steps back to back, so the slot is written and
//                        read once per two samples.
enum class LaneLayout { bothInRegisters, olderInL1, twoSamplesPerVector };

// The most vectors a block of each layout holds without spilling, for one
// instruction set (0: no such block).
struct LaneBudget {
    std::size_t registerVectors;   // bothInRegisters
    std::size_t twoSampleVectors;  // twoSamplesPerVector
    std::size_t slotVectors;       // olderInL1
};

constexpr std::size_t widestBlock(const LaneBudget& budget) {
    std::size_t widest = budget.registerVectors;
    if (budget.twoSampleVectors > widest) widest = budget.twoSampleVectors;
    if (budget.slotVectors > widest) widest = budget.slotVectors;
    return widest;
}

// The layout of a block of the given width: both states in registers while
// they fit; then two samples per vector, whose slot traffic is half that of
// olderInL1 and whose speed holds up beside memory-heavy neighbours; the
// per-step slot only for the widths that need it.
constexpr LaneLayout blockLayout(std::size_t vectors, const LaneBudget& budget) {
    if (vectors <= budget.registerVectors) return LaneLayout::bothInRegisters;
    if (vectors <= budget.twoSampleVectors) return LaneLayout::twoSamplesPerVector;
    return LaneLayout::olderInL1;
}

// How a lane kernel splits a list of bins, `vectors` vectors' worth, into
// blocks, each one pass over the signal, of nearly equal widths, since a
// block narrower than the recursion's latency asks for costs about as much
// per sample as a full one. The first `wider` blocks have one vector more
// than the others.
struct BlockPlan {
    std::size_t blocks;
    std::size_t vectors;  // of the narrower blocks
    std::size_t wider;
    constexpr std::size_t blockVectors(std::size_t i) const {
        return vectors + (i < wider ? 1 : 0);
    }
};

// Nearly equal blocks of at most `widest` vectors.
constexpr BlockPlan evenBlocks(std::size_t vectors, std::size_t widest) {
    const std::size_t blocks = (vectors + widest - 1) / widest;
    if (blocks == 0) return {0, 0, 0};
    return {blocks, vectors / blocks, vectors % blocks};
}

// Below this many samples a signal stays in L1 and another pass over it
// costs next to nothing; then a block's own cost (set-up, a slot store per
// step) decides. Measured on x86-64: at 64 and 128 samples, 5 blocks of 14
// vectors with slots took 2-3% longer than 6 two-sample blocks of 12; at
// 256 and more, 3-5% less.
inline constexpr std::size_t shortSignal = 256;

// Blocks of this many vectors or more keep the add ports busy: a step's
// multiply, subtract and add take about 9 cycles, the ports one vector step
// per cycle.
inline constexpr std::size_t portBoundVectors = 10;

// The blocks for `vectors` vectors over an n-sample signal: as few passes as
// the widest block allows, since every pass reads the whole signal again;
// but on a short signal, the steadier widths of registers and two-sample
// blocks when they are already wide enough to keep the ports busy.
constexpr BlockPlan blockPlan(std::size_t vectors, std::size_t n, const LaneBudget& budget) {
    const BlockPlan fewest = evenBlocks(vectors, widestBlock(budget));
    if (n < shortSignal) {
        const std::size_t steadyWidth = budget.twoSampleVectors > budget.registerVectors
                                            ? budget.twoSampleVectors
                                            : budget.registerVectors;
        const BlockPlan steady = evenBlocks(vectors, steadyWidth);
        if (steady.blocks > fewest.blocks && steady.vectors >= portBoundVectors) return steady;
    }
    return fewest;
}

}  // namespace dftpick::detail

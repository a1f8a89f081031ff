// What both fuzz targets add to LLVM's FuzzedDataProvider: doubles of every
// kind, a pool of them for arrays of any length, their comparison, and how a
// finding is reported.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace fuzzdoubles {

inline std::uint64_t bitsOf(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

inline double fromBits(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A count in [0, max]: mostly up to smallMax, one in four anywhere up to max.
inline std::size_t consumeCount(FuzzedDataProvider& in, std::size_t smallMax, std::size_t max) {
    const bool anywhere = in.ConsumeIntegralInRange(0, 3) == 0;
    return in.ConsumeIntegralInRange<std::size_t>(0, anywhere ? max : smallMax);
}

// A double of a kind chosen first: exact bit patterns (every NaN payload,
// infinities, signed zeros, subnormals, the largest values) as well as the
// small whole and fractional numbers that bins and samples usually are.
inline double consumeDouble(FuzzedDataProvider& in) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
        case 0: return fromBits(in.ConsumeIntegral<std::uint64_t>());
        case 1: return in.ConsumeBool() ? -0.0 : 0.0;
        case 2: return in.ConsumeBool() ? -inf : inf;
        case 3:  // quiet NaN, any sign and payload
            return fromBits(0x7ff8000000000000ULL |
                            (in.ConsumeIntegral<std::uint64_t>() & 0x8007ffffffffffffULL));
        case 4:  // signalling NaN (payload never zero)
            return fromBits(0x7ff0000000000001ULL |
                            (in.ConsumeIntegral<std::uint64_t>() & 0x8003ffffffffffffULL));
        case 5:  // subnormal
            return fromBits(in.ConsumeIntegral<std::uint64_t>() & 0x800fffffffffffffULL);
        case 6: {  // near the top of the range
            const std::uint64_t mantissa =
                in.ConsumeIntegral<std::uint64_t>() & 0x800fffffffffffffULL;
            return fromBits(mantissa | (0x7fdULL + in.ConsumeBool()) << 52);
        }
        case 7:
        case 8:
        case 9: return in.ConsumeIntegralInRange<int>(-64, 191);
        case 10:
        case 11:
        case 12: {
            const int whole = in.ConsumeIntegralInRange<int>(-64, 191);
            return whole + in.ConsumeIntegralInRange<int>(0, 7) / 8.0;
        }
        default: return in.ConsumeFloatingPointInRange(-1.0, 1.0);
    }
}

// Every byte left, decoded into doubles that the arrays take in turn, round
// and round, so that a short input can still stand for a long signal. With
// no byte left every value is +0.
class DoublePool {
public:
    DoublePool(FuzzedDataProvider& in, std::size_t most) {
        while (in.remaining_bytes() > 0 && values_.size() < most)
            values_.push_back(consumeDouble(in));
    }

    double next() {
        if (values_.empty()) return 0.0;
        const double v = values_[next_];
        next_ = (next_ + 1) % values_.size();
        return v;
    }

private:
    std::vector<double> values_;
    std::size_t next_ = 0;
};

// Bit for bit, NaNs too: every NaN result is the one NaN.
inline bool sameValue(double a, double b) { return bitsOf(a) == bitsOf(b); }

// A finding: say what and where, then stop the way libFuzzer records a crash.
[[noreturn]] inline void fail(const char* what, std::size_t index, double gotRe, double gotIm,
                              double wantRe, double wantIm) {
    std::fprintf(stderr,
                 "FINDING: %s at %zu: got %a%+ai (0x%016llx 0x%016llx), "
                 "want %a%+ai (0x%016llx 0x%016llx)\n",
                 what, index, gotRe, gotIm, static_cast<unsigned long long>(bitsOf(gotRe)),
                 static_cast<unsigned long long>(bitsOf(gotIm)), wantRe, wantIm,
                 static_cast<unsigned long long>(bitsOf(wantRe)),
                 static_cast<unsigned long long>(bitsOf(wantIm)));
    std::abort();
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "FINDING: %s\n", what);
    std::abort();
}

}  // namespace fuzzdoubles

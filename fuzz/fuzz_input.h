// Turns a fuzzer's bytes into counts, choices and doubles. Once the bytes
// run out, a generator seeded from all of them goes on, so a short input
// can still stand for a long signal and stays reproducible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fuzzinput {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : next_(data), left_(size) {
        std::uint64_t h = 0x243f6a8885a308d3ULL ^ size;  // FNV-1a style mix of every byte
        for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ULL;
        state_ = h;
    }

    std::uint8_t byte() {
        if (left_ > 0) {
            --left_;
            return *next_++;
        }
        return static_cast<std::uint8_t>(generated() >> 56);
    }

    std::uint16_t u16() {
        const unsigned low = byte();
        const unsigned high = byte();
        return static_cast<std::uint16_t>(low | (high << 8));
    }

    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return v;
    }

    // A count in [0, max]: mostly small, sometimes anywhere up to max.
    std::size_t count(std::size_t smallMax, std::size_t max) {
        const std::uint8_t how = byte();
        if (how < 192) return how % (smallMax + 1);
        return u16() % (max + 1);
    }

    // A double of a kind chosen by the next byte: exact bit patterns
    // (every NaN payload, infinities, signed zeros, subnormals, the largest
    // values) as well as the small whole and fractional numbers that bins
    // and samples usually are.
    double value() {
        const std::uint8_t kind = byte() % 16;
        switch (kind) {
            case 0: return fromBits(u64());
            case 1: return (byte() & 1) ? -0.0 : 0.0;
            case 2: return (byte() & 1) ? -inf() : inf();
            case 3:  // quiet NaN, any sign and payload
                return fromBits(0x7ff8000000000000ULL | (u64() & 0x8007ffffffffffffULL));
            case 4:  // signalling NaN (payload never zero)
                return fromBits(0x7ff0000000000001ULL | (u64() & 0x8003ffffffffffffULL));
            case 5:  // subnormal
                return fromBits(u64() & 0x800fffffffffffffULL);
            case 6: {  // near the top of the range
                const std::uint64_t mantissa = u64() & 0x800fffffffffffffULL;
                return fromBits(mantissa | (0x7fdULL + (byte() % 2)) << 52);
            }
            case 7:
            case 8:
            case 9: return static_cast<double>(static_cast<int>(byte()) - 64);
            case 10:
            case 11:
            case 12: {
                const int whole = static_cast<int>(byte()) - 64;
                const int eighths = byte() % 8;
                return static_cast<double>(whole) + static_cast<double>(eighths) / 8.0;
            }
            default:  // uniform in [-1, 1)
                return static_cast<double>(static_cast<std::int64_t>(u64() >> 11) -
                                           (std::int64_t{1} << 52)) /
                       static_cast<double>(std::int64_t{1} << 52);
        }
    }

private:
    static double fromBits(std::uint64_t bits) {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    static double inf() { return std::numeric_limits<double>::infinity(); }

    std::uint64_t generated() {  // splitmix64
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    const std::uint8_t* next_;
    std::size_t left_;
    std::uint64_t state_;
};

inline std::uint64_t bitsOf(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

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

}  // namespace fuzzinput

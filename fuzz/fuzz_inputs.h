// What both gateway fuzz targets share about the host's arrays: the class
// an input byte picks, which classes hold doubles, the advice a type error
// must give, and the stand-in host's fill of a new array.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz_doubles.h"
#include "host.h"

namespace fuzzinputs {

using standin::ArrayClass;

// Mostly doubles; else one of every other kind the stand-in host has.
inline ArrayClass classFrom(std::uint8_t b, std::uint8_t numeric) {
    if (b < 128) return ArrayClass::Double;
    switch (b % 7) {
        case 0: return ArrayClass::Double;
        case 1: {
            const ArrayClass others[] = {ArrayClass::Single, ArrayClass::Int32, ArrayClass::Uint8};
            return others[numeric % 3];
        }
        case 2: return ArrayClass::Char;
        case 3: return numeric >= 0xf0 ? ArrayClass::SparseLogical : ArrayClass::Logical;
        case 4: return ArrayClass::Cell;
        case 5: return numeric >= 0xf0 ? ArrayClass::FunctionHandle : ArrayClass::Struct;
        default: return ArrayClass::SparseDouble;
    }
}

inline bool holdsDoubles(ArrayClass c) {
    return c == ArrayClass::Double || c == ArrayClass::SparseDouble;
}

// The advice a notDouble or sparse error gives for the class of the input
// it names: a conversion where one works, none where double() cannot.
inline const char* expectedAdvice(ArrayClass c) {
    switch (c) {
        case ArrayClass::SparseDouble: return "convert it with full(";
        case ArrayClass::SparseLogical: return "convert it with full(double(";
        case ArrayClass::Char: return "is text (char)";
        case ArrayClass::Cell:
        case ArrayClass::Struct:
        case ArrayClass::FunctionHandle: return "must be a numeric array";
        default: return "convert it with double(";
    }
}

// What the stand-in host fills a new array with. With NaN matching NaN, a
// result element left unwritten would pass where the scalar recursion gives
// a NaN, so it is looked for by its bits, unless an input holds a NaN that
// the arithmetic can turn into them (quieted, either sign).
constexpr std::uint64_t unwrittenBits = 0x7ff80000deadbeefULL;

inline bool holdsUnwrittenPayload(const std::vector<double>& values) {
    for (double v : values) {
        if (((fuzzdoubles::bitsOf(v) & 0x7fffffffffffffffULL) | 0x0008000000000000ULL) ==
            unwrittenBits) {
            return true;
        }
    }
    return false;
}

}  // namespace fuzzinputs

// The module's own sine and cosine, correctly rounded: for every finite
// double w, the doubles nearest to the exact sin(w) and cos(w) (to nearest,
// ties to even; no sine or cosine of a nonzero double is a tie, as both are
// transcendental there), NaN for NaN and +-Inf, and sin(-0) = -0. The same
// bits on every platform, compiler and instruction set, which the C
// library's sin and cos do not give. Used for the bins' coefficients when
// the module is built with DFTPICK_PORTABLE_SINES=1 (bin_formulas.h).
//
// How (sines.cpp, sine_lanes.inc):
//   * |w| < 2^-27: sin(w) = w and cos(w) = 1 after rounding, exactly so.
//   * the fast path: w = k pi/128 + r, |r| <= pi/256, by a four-piece
//     reduction for |w| < 2^23 and with the bits of 2/pi beyond; then
//     sin(w) = S_j cos(r) + C_j sin(r), cos(w) = C_j cos(r) - S_j sin(r)
//     with S_j, C_j = sin, cos(j pi/128), j = k mod 256, from a table of
//     double-doubles, and short Taylor series in double-double. Its error
//     and the reduction's, both bounded beside the code (sine_lanes.inc),
//     decide whether the double-double rounds to its high part without
//     doubt; the slow path takes the rest (how often: docs/accuracy.md);
//   * the slow path: 256-bit fixed point throughout, w mod pi/2 from the
//     bits of 2/pi and Taylor series, then rounded exactly.
// Both paths hold for the products and sums in any order a compiler may
// choose (products of error-free transforms are rounded through
// DFTPICK_MUL; nothing else depends on the grouping beyond its bound).
#pragma once

#include <cstdint>

#include "core/sines_table.h"

// 1: the bins' sines and cosines (and binStep's atan(1)) are this file's,
// the same bits everywhere; 0 (the default): the C library's, as the
// module has always taken them (their bits differ between platforms).
#ifndef DFTPICK_PORTABLE_SINES
#define DFTPICK_PORTABLE_SINES 0
#endif
#if DFTPICK_PORTABLE_SINES != 0 && DFTPICK_PORTABLE_SINES != 1
#error "dftpick: DFTPICK_PORTABLE_SINES must be 0 or 1"
#endif

namespace dftpick::detail {

// sin(w) into s and cos(w) into c, both correctly rounded.
void sinCos(double w, double& s, double& c);

// The correctly rounded atan(1) = pi/4 (binStep's, with the option on).
double quarterPiRounded();

// The parts the lane kernels call per lane (rarely):

// |w| = k pi/128 + (rh + rl) for a finite |w| >= 2^23: j = k mod 256 and
// the remainder r, |r| <= pi/256, within 2^-100 |r|.
struct ReducedAngle {
    int j;
    double rh;
    double rl;
};
ReducedAngle reduceLargeAngle(double a);

// The slow path alone, for any finite w with |w| >= 2^-27 (and NaN, Inf).
void sinCosSlow(double w, double& s, double& c);

// Whether the fast path decides both values of w itself (for the tests,
// which count the slow path's use).
bool sinCosFast(double w, double& s, double& c);

}  // namespace dftpick::detail

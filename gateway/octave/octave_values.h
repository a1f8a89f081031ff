// What the gateway asks of Octave's own C++ interface, for the inputs that
// its array library hands to a module with the wrong numbers or unsoundly:
//
// - A magic integer: an integer literal of magnitude 2^53 or more written in
//   the call itself (Octave keeps it as an int64 or uint64 until it is
//   stored). It reports class double, but its storage holds the integer's
//   own bits, which read as a double are another number. Its number is the
//   double nearest the integer, as double(v) gives.
// - In interleaved storage, a complex diagonal matrix (diag, eye times a
//   complex number): Octave 7.3 converts it for mxGetComplexDoubles into a
//   block of half the size its pairs need and writes past it, which
//   corrupts the heap.
//
// The C++ interface tells both apart without converting them, and gives
// their numbers soundly.
//
// Defined in octave_values.cpp, which includes Octave's mxarray.h: there
// mxArray is a class, where mex.h declares it as void, so the two cannot
// meet in one file. Arrays therefore pass as void pointers. Only a build
// for Octave compiles that file, and only the gateway's HAVE_OCTAVE code
// calls these.
#pragma once

namespace dftpick::octave {

// Whether the array is a magic integer; if so, sets number to its double.
bool readMagicInteger(const void* array, double& number);

// Whether the array is a complex diagonal matrix. Converts nothing.
bool isComplexDiagonal(const void* array);

// Calls use(pairs, context) with the elements of the complex array as
// (re, im) pairs in storage order, from a dense copy that lives for the
// call of use and is freed when it returns or throws.
void withDensePairs(const void* array, void (*use)(const double* pairs, void* context),
                    void* context);

// The same with any callable, use(const double* pairs).
template <class Use>
void withDensePairs(const void* array, Use& use) {
    withDensePairs(
        array,
        [](const double* pairs, void* context) { (*static_cast<Use*>(context))(pairs); },
        static_cast<void*>(&use));
}

}  // namespace dftpick::octave

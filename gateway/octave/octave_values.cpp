// Octave's own C++ interface for the values its array library hands
// over wrong (see octave_values.h). Part of the module in Octave builds only.
#include "gateway/octave/octave_values.h"

#include <octave/oct.h>

#include <octave/mxarray.h>

namespace dftpick::octave {

bool readMagicInteger(const void* array, double& number) {
    const mxArray* a = static_cast<const mxArray*>(array);
    if (!a->is_octave_value()) return false;
    const octave_value value = a->as_octave_value();  // shares the value: no copy
    if (!value.is_magic_int()) return false;
    number = value.double_value();
    return true;
}

bool isComplexDiagonal(const void* array) {
    const mxArray* a = static_cast<const mxArray*>(array);
    // An array made by a module holds its data as the array library's own
    // storage, which it hands over in place.
    if (!a->is_octave_value()) return false;
    const octave_value value = a->as_octave_value();  // shares the value: no copy
    return value.is_diag_matrix() && value.iscomplex();
}

void withDensePairs(const void* array, void (*use)(const double* pairs, void* context),
                    void* context) {
    const ComplexNDArray dense = static_cast<const mxArray*>(array)->as_octave_value()
                                     .complex_array_value();
    // std::complex<double> is a (re, im) pair of doubles.
    use(reinterpret_cast<const double*>(dense.data()), context);
}

}  // namespace dftpick::octave

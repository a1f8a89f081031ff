// A pointer the optimiser must take as it is: a barrier against loads it
// would otherwise merge, move or rebuild (the kernels use it to keep their
// state loads in place and the split overload's pointers in registers).
#pragma once

namespace dftpick::detail {

// Returns p unchanged, but as a pointer the optimiser knows nothing about:
// nothing read through it before this point is assumed to be still valid,
// and it is not rebuilt from where it came from.
template <class T>
[[gnu::always_inline]] inline T* opaque(T* p) {
    __asm__("" : "+r"(p));
    return p;
}

}  // namespace dftpick::detail

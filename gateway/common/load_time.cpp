// Load-time set-up of every module, whatever its entry point.
//
// clang 13 to 16 link crtfastmath.o into a shared object built with
// -funsafe-math-optimizations, a flag they do not announce to the
// preprocessor. Its constructor sets MXCSR's flush-to-zero and
// denormals-are-zero bits in the thread that loads the module, the host's:
// the host would then read the module's subnormal results as zero. The
// first constructor below notes the two bits before that one runs (its
// priority puts it ahead of every plain constructor); the second, linked
// after crtfastmath.o and so run after it, puts them back as they were.
// (UBSan's function check would give both a type_info of void() that the
// module would export.)
#if defined(__SSE__) && defined(__ELF__)
#if defined(__clang__)
#define DFTPICK_CALLED_AT_LOAD __attribute__((no_sanitize("function")))
#else
#define DFTPICK_CALLED_AT_LOAD
#endif
namespace {
constexpr unsigned kSubnormalBits = 0x8040u;  // FTZ, DAZ
unsigned subnormalBitsAtLoad;                 // written once, while loading

DFTPICK_CALLED_AT_LOAD __attribute__((constructor(101))) void noteSubnormalBits() {
    subnormalBitsAtLoad = __builtin_ia32_stmxcsr() & kSubnormalBits;
}

DFTPICK_CALLED_AT_LOAD __attribute__((constructor)) void restoreSubnormalBits() {
    const unsigned csr = __builtin_ia32_stmxcsr();
    if ((csr & kSubnormalBits) != subnormalBitsAtLoad) {
        __builtin_ia32_ldmxcsr((csr & ~kSubnormalBits) | subnormalBitsAtLoad);
    }
}
}  // namespace
#endif

// The floating-point control state of a thread, taken from one thread and
// set in another: a worker of evalStack computes with its caller's rounding
// mode and subnormal handling, set explicitly rather than inherited from
// whatever the system gives a new thread. On x86 the whole MXCSR (rounding,
// flush-to-zero, denormals-are-zero, exception masks), on AArch64 the
// whole FPCR (rounding, flush-to-zero), and elsewhere, and besides, the C
// library's floating-point environment.
#pragma once

#include <cfenv>
#include <cstdint>

namespace dftpick::detail {

struct FpControl {
    std::fenv_t env;
#if defined(__SSE__) || defined(__x86_64__)
    unsigned mxcsr;
#elif defined(__aarch64__)
    std::uint64_t fpcr;
#endif

    static FpControl current() {
        FpControl c;
        std::fegetenv(&c.env);
#if defined(__SSE__) || defined(__x86_64__)
        c.mxcsr = __builtin_ia32_stmxcsr();
#elif defined(__aarch64__)
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(c.fpcr));
#endif
        return c;
    }

    // Into the calling thread. The explicit register last: the C library's
    // environment need not carry every bit of it.
    void apply() const {
        std::fesetenv(&env);
#if defined(__SSE__) || defined(__x86_64__)
        __builtin_ia32_ldmxcsr(mxcsr);
#elif defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
    }
};

}  // namespace dftpick::detail

// What the module's entry points (gateway/dftpick.cpp, gateway/dftpickcols.cpp)
// share: the checks of a call and of its inputs, the views of the host's
// storage that the core reads and writes, the creation of a complex result,
// and the answer to a user interrupt. The only code besides the entry
// points that sees the host.
//
// One source, two storage flavours, as the host's mex.h defines them: with
// MX_HAS_INTERLEAVED_COMPLEX unset or 0, complex arrays are two parallel
// arrays (mxGetPr, mxGetPi); with it 1, (re, im) pairs (mxGetDoubles,
// mxGetComplexDoubles). A host that stores pairs itself hands them to an
// interleaved module as they are, where a split one costs a copy of every
// complex input. Only the fetching of views and the creation of the result
// differ; the evaluation is shared.
#pragma once

#include <cstddef>

#include "core/dftpick.h"
#include "mex.h"

#if defined(MX_HAS_INTERLEAVED_COMPLEX) && MX_HAS_INTERLEAVED_COMPLEX
#define DFTPICK_INTERLEAVED 1
#else
#define DFTPICK_INTERLEAVED 0
#endif

// Octave's mex.h defines HAVE_OCTAVE, and Octave puts the function name in
// front of every module error message itself; other hosts show the text as
// is, so there each message starts with the function's name.
#if defined(HAVE_OCTAVE)
#define DFTPICK_MESSAGE_PREFIX(name) ""
#else
#define DFTPICK_MESSAGE_PREFIX(name) name ": "
#endif

// Whether the host lets a module answer a user interrupt (Ctrl-C) during a
// long call: Octave (its own interrupt, thrown through the module's frames)
// and the stand-in (an error, dftpick:interrupted). Other hosts run every
// call whole.
#if defined(HAVE_OCTAVE) || defined(DFTPICK_STANDIN_INTERRUPT_QUERY)
#define DFTPICK_POLLS_INTERRUPT 1
#endif

// The module's exports, undecorated: dllexport on Windows (only what is so
// marked leaves the DLL), default visibility elsewhere (the build hides
// everything else).
#if defined(_WIN32)
#define DFTPICK_EXPORT __declspec(dllexport)
#else
#define DFTPICK_EXPORT __attribute__((visibility("default")))
#endif

// Two kinds of Octave value read wrong through the plain array interface
// (octave_values.h): a magic integer in either storage build, and a complex
// diagonal matrix in the interleaved one. The gateway tells them apart
// through Octave's own C++ interface and reads a copy of their numbers.
#if defined(HAVE_OCTAVE)
#include "gateway/octave/octave_values.h"
#define DFTPICK_OCTAVE_VALUES 1
#endif

// Each storage flavour's code in a namespace of its own, so that a program
// holding both (the fuzz target) links them side by side.
#if DFTPICK_INTERLEAVED
#define DFTPICK_STORAGE_NAMESPACE interleaved
#else
#define DFTPICK_STORAGE_NAMESPACE split
#endif

namespace dftpick::gateway {
inline namespace DFTPICK_STORAGE_NAMESPACE {

// How an entry point's messages name it and its call.
struct Entry {
    const char* prefix;  // DFTPICK_MESSAGE_PREFIX of its name
    const char* call;    // "y = dftpick(x, bins)"
};

// At least two inputs and at most one output, else a host error.
void checkCounts(const Entry& entry, int nlhs, int nrhs);

// A full (not sparse) double array, real or complex, else a host error
// whose advice fits the class given (name: the input as the call names it).
void requireFullDouble(const Entry& entry, const mxArray* a, const char* name);

// An input as the gateway reads it: the host's array, and where the host
// cannot hand its numbers over in place, a copy of them (copied set): the
// (re, im) pairs of a complex array (an empty copy may have null pairs), or
// the one number of a real scalar.
struct Input {
    const mxArray* array;
    bool copied;
    const double* copy;
};

// The real parts of the bins; complex bins drop their imaginary parts.
RealView binView(Input in);
// The samples in storage order.
ConstComplexView signalView(Input in);

// A new complex double array of k elements, rows x cols or of the given
// dimensions, whose storage the core writes; null when it cannot be had.
mxArray* createResult(mwSize rows, mwSize cols, std::size_t k);
mxArray* createResult(const mwSize* dims, mwSize ndim, std::size_t k);
ComplexView resultView(mxArray* y);

#if defined(DFTPICK_POLLS_INTERRUPT)
// A user interrupt (Ctrl-C) in two halves, since the core's stop check
// must not throw: interruptCheck() gives the core a check that only looks
// whether the user may have interrupted the call; once the core has
// stopped on it, answerInterrupt ends the call (in Octave with the host's
// own interrupt, elsewhere with the error dftpick:interrupted), or returns
// when it was no interrupt after all (Octave's flag is set for other
// signals too), and the caller then evaluates again.
StopCheck interruptCheck();
void answerInterrupt(const Entry& entry);
#endif

// The evaluation of a call, stoppable where the host can tell of a user
// interrupt: stoppable(check) until it has not stopped, each stop answered
// (a real interrupt ends the call there, and the host frees the unfinished
// result; for a signal that was none it runs again, whole). The core looks
// before its first piece of work, so an interrupt that came while the host
// converted the inputs or created the result is answered at once. Where
// the host cannot tell of one, whole() once.
template <class Stoppable, class Whole>
void evaluateInterruptibly(const Entry& entry, Stoppable stoppable, Whole whole) {
#if defined(DFTPICK_POLLS_INTERRUPT)
    const StopCheck check = interruptCheck();
    while (!stoppable(check)) answerInterrupt(entry);
    static_cast<void>(whole);
#else
    static_cast<void>(entry);
    static_cast<void>(stoppable);
    whole();
#endif
}

// The count in decimal, into the buffer's end: no format of the host's
// printf need know size_t (unsigned long is 32 bits on 64-bit Windows).
const char* decimal(std::size_t v, char (&buffer)[24]);

#if defined(DFTPICK_OCTAVE_VALUES)
// use(input) with the input read from a copy where the host's storage reads
// wrong, and in place otherwise. Only a scalar can be a magic integer, so
// only a scalar is asked about it: other arrays pay one query (two in the
// interleaved build).
template <class Use>
void withReadable(const mxArray* a, Use use) {
#if DFTPICK_INTERLEAVED
    if (mxIsComplex(a) && dftpick::octave::isComplexDiagonal(a)) {
        auto useCopy = [a, &use](const double* pairs) { use(Input{a, true, pairs}); };
        dftpick::octave::withDensePairs(a, useCopy);
        return;
    }
#endif
    double number;
    if (mxGetNumberOfElements(a) == 1 && dftpick::octave::readMagicInteger(a, number)) {
        use(Input{a, true, &number});
        return;
    }
    use(Input{a, false, nullptr});
}
#else
template <class Use>
void withReadable(const mxArray* a, Use use) {
    use(Input{a, false, nullptr});
}
#endif

// A call as every entry point serves it: check(nlhs, nrhs, prhs), whose
// errors end it before anything is created, then evaluate(plhs, x, bins)
// on the first two inputs, each read as withReadable reads it.
template <class Check, class Evaluate>
void serveCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], Check check,
               Evaluate evaluate) {
    check(nlhs, nrhs, prhs);
    withReadable(prhs[0], [plhs, prhs, &evaluate](Input x) {
        withReadable(prhs[1], [plhs, x, &evaluate](Input bins) { evaluate(plhs, x, bins); });
    });
}

}  // namespace DFTPICK_STORAGE_NAMESPACE
}  // namespace dftpick::gateway

## -*- texinfo -*-
## @deftypefn  {} {@var{Y} =} dftpickcols (@var{X}, @var{bins})
## @deftypefnx {} {@var{Y} =} dftpickcols (@var{X}, @var{bins}, @var{dim})
## @deftypefnx {} {@var{Y} =} dftpickcols (@dots{}, "threads", @var{T})
## Return the discrete Fourier transform of each signal of @var{X} at the listed @var{bins} only.
##
## The signals lie along the first dimension of @var{X} whose size is not
## 1, as @code{fft} takes them: each column of a matrix is a signal, a row
## vector is one signal, a scalar is a signal of one sample, and an N-d
## array is a stack of signals along that dimension.  @var{Y} has the shape
## of @var{X} with that dimension replaced by @code{numel (@var{bins})}:
## for an N x M matrix, @var{Y} is K x M, column @var{c} holding the bins
## of column @var{c} of @var{X}, in the order of @code{@var{bins}(:)}.
##
## @strong{Dimension.}  With @var{dim}, the signals lie along dimension
## @var{dim}, as for @code{fft (@var{X}, [], @var{dim})}: for an N x M
## matrix and @var{dim} 2, each row is a signal and @var{Y} is N x K.  A
## @var{dim} beyond the dimensions of @var{X} makes each element a signal
## of one sample (a 3 x 4 @var{X} with @var{dim} 3 gives a 3 x 4 x K
## @var{Y}); @var{dim} @code{[]} is the default.  @var{dim} is a positive
## whole number, else the error @code{dftpick:dim}.
##
## @strong{Threads.}  A call with enough work runs on several threads of
## the process, the same bits as on one: signals, or with fewer signals
## than threads blocks of each signal's bins, are shared among them.  It
## takes as many as the work is worth by an estimate of its time on one
## thread, so that threads never make a call slower: none for less than
## about 0.15 ms of work, all that are allowed from some milliseconds on.
## At most @var{T} with the option @code{"threads", @var{T}} (any case of
## the name, after @var{bins} or after @var{dim}; @var{T} a positive whole
## number, else the error @code{dftpick:threads}; a third input that is not
## the option name is @code{dftpick:option}); by default the value of the
## environment variable @env{OMP_NUM_THREADS}, read on every call, when it
## is a positive whole number (as threaded libraries such as OpenBLAS read
## it), else the number of CPUs the process may run on.
## @code{"threads", 1} keeps the call on Octave's thread.
##
## Each value is the bits that @code{dftpick} gives for that signal as a
## column, for every bin (see @code{help dftpick} for what a bin stands
## for, fractional bins, accuracy and the identifiers of the errors, which
## are the same here).  @var{X} is a full double array, real or complex;
## @var{bins} a full double array of any shape, of which only the real
## parts are used.
##
## @strong{When to use which.}  @code{dftpickcols} is for the same few bins
## of many frames (tone detection, lock-in, vibration orders): one call
## computes each bin's sine and cosine once and runs several frames side by
## side in the processor's vector lanes, where a loop of @code{dftpick}
## over the columns pays the call and the set-up once per column.  For one
## long signal, or an X whose elements are one sequence whatever its
## shape, use @code{dftpick}.
##
## @strong{Empty cases.}  Signals of no samples (@var{X} of 0 x M, M
## at least 1) with bins raise @code{dftpick:emptySignal}, as
## @code{dftpick} does for an empty signal.  No signals (N x 0) or no bins
## give an empty @var{Y} of the shape above.
##
## @strong{Real or complex result.}  As for @code{dftpick}, Octave turns a
## complex result whose imaginary parts are all zero into a real one.
##
## @strong{Interrupting.}  Ctrl-C stops a long call within milliseconds, as
## it stops Octave's own functions, also on threads (every thread has
## ended before Octave answers it); the output is not assigned.  That holds
## for a huge result too, which the module creates without filling it.
## Ctrl-C once the module has returned, while Octave takes the result over
## (about a second for 1e8 values, 1.6 GB), is answered when the call is
## done: the output is assigned, and Octave stops at the next statement.
##
## Example: the eight DTMF frequencies of frames of 205 samples at 8 kHz,
## one frame per column:
##
## @example
## @group
## fs = 8000;  t = (0:204)' / fs;
## frames = [sin(2*pi*770*t) + sin(2*pi*1336*t), ...   # key 5
##           sin(2*pi*941*t) + sin(2*pi*1633*t)];      # key D
## freqs = [697 770 852 941 1209 1336 1477 1633];
## mags = abs (dftpickcols (frames, 1 + freqs * 205 / fs));   # 8 x 2
## [~, lo] = max (mags(1:4, :));  [~, hi] = max (mags(5:8, :));
## [lo; hi]                                          # [2 4; 2 4]
## @end group
## @end example
##
## @seealso{dftpick, fft}
## @end deftypefn

## The function itself is a compiled module, dftpickcols.mex, in the same
## directory; Octave reads its help and its tests from this file.

## The tests below run with: test dftpickcols

%!function ok = same_bits (a, b)
%!  ok = isequal (size (a), size (b)) && ...
%!       all (typecast (a(:), "uint64") == typecast (b(:), "uint64") | (isnan (a(:)) & isnan (b(:))));
%!endfunction

%!function check_columns (X, bins)
%!  ## Every signal's bits as dftpick gives them for it as a column; the
%!  ## signals taken along the first dimension that is not 1, as fft does.
%!  Y = dftpickcols (X, bins);
%!  sz = size (X);
%!  d = find (sz != 1, 1);
%!  if (isempty (d))
%!    d = 1;
%!  endif
%!  want = sz;  want(d) = numel (bins);
%!  assert (size (Y), want);
%!  order = [d, setdiff(1:numel (sz), d)];
%!  S = reshape (permute (X, order), sz(d), []);
%!  R = reshape (permute (Y, order), numel (bins), []);
%!  for c = 1:columns (S)
%!    y = dftpick (S(:,c), bins)(:);
%!    r = R(:,c);
%!    assert (same_bits (real (r), real (y)), "signal %d", c);
%!    assert (same_bits (imag (r), imag (y)), "signal %d", c);
%!  endfor
%!endfunction

## Bit-identical to dftpick per signal: real and complex, shapes that put
## the signals in other dimensions, bin counts that fill the lanes of
## several signals, one signal or blocks of a signal's own.
%!test
%! randn ("state", 5);
%! bins = [1 2 3.5 0 -2 -0.25 9 64.5 1e3 17 2.125 33 5 6 7 8 11 1e300];
%! for k = [1 2 3 4 5 8 17 numel(bins)]
%!   for shape = {[7 1], [1 7], [8 5], [3 9], [64 3], [1 1 6 2], [2 3 4], [1 5 1 3]}
%!     X = randn (shape{1});
%!     check_columns (X, bins(1:k));
%!     check_columns (complex (X, randn (shape{1})), bins(1:k));
%!   endfor
%! endfor
%!test
%! check_columns (7, [1 2.5 3]);                  # one sample: K x 1
%! check_columns ([1 NaN 3; 4 5 6], [1 2]);       # a non-finite sample spoils its signal only
%! check_columns ([1 2 3; 4 5 6], [1 NaN Inf 2 -Inf]);
%! check_columns ([-0 1; -0 2], [1 1.5]);
%! check_columns (complex ([1 2; 3 4], [0 0; 0 0]), [1 2.5]);
%! check_columns ([1e300 1; 1e300 2; -1e300 3], [1.25 2]);
%!test
%! ## 205 x 390 at the 8 DTMF bins: as dftpick column by column.
%! randn ("state", 1);
%! X = randn (205, 390);
%! bins = 1 + [697 770 852 941 1209 1336 1477 1633] * 205 / 8000;
%! Y = dftpickcols (X, bins);
%! for c = [1 2 3 100 389 390]
%!   assert (same_bits (real (Y(:,c)), real (dftpick (X(:,c), bins))));
%!   assert (same_bits (imag (Y(:,c)), imag (dftpick (X(:,c), bins))));
%! endfor

## Shapes
%!assert (size (dftpickcols (ones (8, 3), [1 2])), [2 3])
%!assert (size (dftpickcols (ones (1, 8), [1 2 3])), [1 3])
%!assert (size (dftpickcols (5, [1 2 3])), [3 1])
%!assert (size (dftpickcols (ones (1, 1, 4, 2), [1 2 3])), [1 1 3 2])
%!assert (size (dftpickcols (ones (4, 2, 3), [1 2])), [2 2 3])
%!assert (size (dftpickcols (ones (4, 0), [1 2])), [2 0])
%!assert (size (dftpickcols ([], [1 2])), [2 0])
%!assert (size (dftpickcols (ones (4, 3), [])), [0 3])
%!assert (size (dftpickcols (zeros (0, 3), [])), [0 3])
%!assert (dftpickcols ([1 2; 3 4; 5 6; 7 8], [1 2]), [16 20; -4+4i -4+4i], 1e-12)
%!assert (dftpickcols ([1 2 3 4], [1+5i 2.5-3i]), dftpick ([1 2 3 4], [1 2.5]))
%!assert (dftpickcols ([1 2 3 4], [1 2]), dftpickcols ([1 2 3 4], [1; 2]))

## Along a dimension: as the signals of permute (X, [dim others]) taken as
## columns, also beyond ndims (each element a signal of one sample), on any
## number of threads, the same bits.
%!function check_dim (X, bins, dim)
%!  sz = size (X);
%!  sz(end+1:dim) = 1;
%!  order = [dim, setdiff(1:numel (sz), dim)];
%!  S = reshape (permute (X, order), sz(dim), []);
%!  want = sz;  want(dim) = numel (bins);
%!  for T = {{}, {"threads", 1}, {"Threads", 2}, {"THREADS", 3}, {"threads", 8}, {"threads", 15}}
%!    Y = dftpickcols (X, bins, dim, T{1}{:});
%!    assert (size (Y), want(1:max (2, find (want != 1, 1, "last"))));
%!    R = reshape (permute (reshape (Y, want), order), numel (bins), []);
%!    for c = unique ([1:min(3, columns(S)), columns(S)])
%!      y = dftpick (S(:,c), bins)(:);
%!      assert (same_bits (real (R(:,c)), real (y)), "dim %d, signal %d", dim, c);
%!      assert (same_bits (imag (R(:,c)), imag (y)), "dim %d, signal %d", dim, c);
%!    endfor
%!    assert (same_bits (real (Y), real (dftpickcols (X, bins, dim, "threads", 1))));
%!    assert (same_bits (imag (Y), imag (dftpickcols (X, bins, dim, "threads", 1))));
%!  endfor
%!endfunction
%!test
%! randn ("state", 7);
%! bins = [1 2.5 3 -4 7 17 0.25 9 11 12 13 14 15 16 18 19 20 21];
%! for shape = {[5 7], [4 3 6], [1 6 2], [300 400], [40 30 200]}
%!   X = randn (shape{1});
%!   for dim = 1:numel (shape{1}) + 1
%!     check_dim (X, bins(1:5), dim);
%!     check_dim (complex (X, randn (shape{1})), bins, dim);
%!   endfor
%! endfor
%!assert (size (dftpickcols (ones (3, 4), [1 2], 3)), [3 4 2])
%!assert (size (dftpickcols (ones (3, 4), [1 2], 2)), [3 2])
%!assert (size (dftpickcols (ones (3, 4), [1 2], [])), [2 4])
%!assert (size (dftpickcols (ones (1, 4), [1 2 3], [], "threads", 2)), [1 3])
%!assert (dftpickcols (magic (4), [1 2], 2), dftpickcols (magic (4).', [1 2]).', 1e-12)
%!test
%! ## Threads with the default count, OMP_NUM_THREADS or the option: the
%! ## bits of one thread.
%! randn ("state", 3);
%! X = complex (randn (1024, 2000), randn (1024, 2000));  b = [1 2.5 100 300.25];
%! one = dftpickcols (X, b, "threads", 1);
%! saved = getenv ("OMP_NUM_THREADS");
%! unwind_protect
%!   for setting = {"", "1", "4", "nonsense"}
%!     setenv ("OMP_NUM_THREADS", setting{1});
%!     assert (same_bits (real (dftpickcols (X, b)), real (one)));
%!     assert (same_bits (imag (dftpickcols (X, b)), imag (one)));
%!   endfor
%! unwind_protect_cleanup
%!   setenv ("OMP_NUM_THREADS", saved);
%! end_unwind_protect

## Errors: dftpick's identifiers, with messages that name dftpickcols
%!error id=dftpick:nargin dftpickcols ()
%!error id=dftpick:nargin dftpickcols ([1 2])
%!error <^dftpickcols: expected at most one output, as in Y = dftpickcols\(X, bins\)$> [a, b] = dftpickcols (1, 1);
%!error <^dftpickcols: X must be a full double array, not single; convert it with double\(X\)$> dftpickcols (single ([1 2]), 1)
%!error <^dftpickcols: bins must be a full double array, not int32; convert it with double\(bins\)$> dftpickcols ([1 2], int32 (1))
%!error id=dftpick:notDouble dftpickcols ("ab", 1)
%!error id=dftpick:notDouble dftpickcols ({1}, 1)
%!error id=dftpick:notDouble dftpickcols ([true false], 1)
%!error <^dftpickcols: X must be a full double array, not sparse; convert it with full\(X\)$> dftpickcols (sparse ([1 0 2]), 1)
%!error id=dftpick:sparse dftpickcols ([1 2], sparse (1))
%!error <^dftpickcols: the signals of X are empty, but bins is not> dftpickcols (zeros (0, 3), 1)
%!error id=dftpick:emptySignal dftpickcols (zeros (1, 0), 1)
%!error id=dftpick:emptySignal dftpickcols (zeros (0, 2, 3), [1 2])
%!error <^dftpickcols: dim must be a positive whole number \(or \[\] for the first dimension whose size is not 1\)> dftpickcols (magic (4), 1, 0)
%!error id=dftpick:dim dftpickcols (magic (4), 1, -1)
%!error id=dftpick:dim dftpickcols (magic (4), 1, 1.5)
%!error id=dftpick:dim dftpickcols (magic (4), 1, NaN)
%!error id=dftpick:dim dftpickcols (magic (4), 1, [1 2])
%!error id=dftpick:dim dftpickcols (magic (4), 1, 2i)
%!error id=dftpick:dim dftpickcols (magic (4), 1, "a")
%!error id=dftpick:dim dftpickcols (magic (4), 1, {2})
%!error id=dftpick:dim dftpickcols (magic (4), 1, "threads")
%!error <^dftpickcols: expected the option 'threads' and its value after bins or dim> dftpickcols (magic (4), 1, 2, 3)
%!error id=dftpick:option dftpickcols (magic (4), 1, "thread", 3)
%!error id=dftpick:option dftpickcols (magic (4), 1, 2, "thread", 3)
%!error <^dftpickcols: the number of threads T must be a positive whole number> dftpickcols (magic (4), 1, "threads", 0)
%!error id=dftpick:threads dftpickcols (magic (4), 1, "threads", 2.5)
%!error id=dftpick:threads dftpickcols (magic (4), 1, "threads", [])
%!error id=dftpick:threads dftpickcols (magic (4), 1, "threads", "4")
%!error id=dftpick:threads dftpickcols (magic (4), 1, [], "threads", -1)
%!error <^dftpickcols: expected at most five inputs> dftpickcols (magic (4), 1, 2, "threads", 2, 3)
%!test
%! ## The host survives every error and answers the next call correctly.
%! X = [1 2; 3+1i 4; 5 6-2i];  b = [1 2.5];
%! good = dftpickcols (X, b);
%! for bad = {@() dftpickcols(), @() dftpickcols(single (1), 1), @() dftpickcols(zeros (0, 2), 1)}
%!   try
%!     bad{1} ();
%!     error ("no error");
%!   catch err
%!     assert (strncmp (err.identifier, "dftpick:", 8));
%!     assert (isempty (strfind (err.message, "dftpickcols: dftpickcols")));
%!   end_try_catch
%!   assert (dftpickcols (X, b), good);
%! endfor

%!demo
%! ## DTMF: the key in each 205-sample frame of a noisy keypad signal,
%! ## all frames in one call.
%! fs = 8000;  N = 205;  keys = ["123A"; "456B"; "789C"; "*0#D"];
%! low = [697 770 852 941];  high = [1209 1336 1477 1633];
%! sent = "2580*#";  t = (0:N-1)' / fs;  frames = [];
%! for key = sent
%!   [r, c] = find (keys == key);
%!   frames(:, end+1) = sin (2*pi*low(r)*t) + sin (2*pi*high(c)*t) + 0.3 * randn (N, 1);
%! endfor
%! mags = abs (dftpickcols (frames, 1 + [low high] * N / fs));   # 8 x numel (sent)
%! [~, r] = max (mags(1:4, :));  [~, c] = max (mags(5:8, :));
%! decoded = keys(sub2ind (size (keys), r, c))
%! sent

%!demo
%! ## Lock-in: the amplitude and phase of a 50 Hz line in 1000 frames of
%! ## 400 samples at 2 kHz (20 periods each), against a loop of dftpick.
%! fs = 2000;  N = 400;  M = 1000;  t = (0:N-1)' / fs;
%! phase = linspace (0, pi, M);
%! X = cos (2*pi*50*t + phase) + 0.1 * randn (N, M);
%! b = 1 + 50 * N / fs;                    # bin 11
%! tic;  y = dftpickcols (X, b);  t_cols = toc;
%! tic;  for m = 1:M, y1(m) = dftpick (X(:,m), b); endfor;  t_loop = toc;
%! printf ("amplitude %.3f, phase error %.3g rad; %.2f ms in one call, %.2f ms in a loop\n", ...
%!         mean (2 * abs (y) / N), max (abs (angle (y .* exp (-1i*phase)))), 1e3 * t_cols, 1e3 * t_loop);

## -*- texinfo -*-
## @deftypefn {} {@var{y} =} dftpick (@var{x}, @var{bins})
## Return the discrete Fourier transform of @var{x} at the listed @var{bins} only.
##
## The result is complex.  Each bin is one Goertzel recursion over the
## samples, with every product, sum and difference rounded to double in a
## fixed order, so a given input gives the same bits on every build of the
## module.
##
## @var{x} is a double array of any shape, real or complex.  Its N elements
## are one sequence in storage order, @code{@var{x}(:)}, whatever the shape.
## @var{bins} is a double array of any shape: bin numbers counted from 1, of
## which only the real parts are used.  @var{y} holds one value per bin, in
## the order of @code{@var{bins}(:)}.
##
## @strong{Bins.}  Bin @var{b} stands for the angle
## @code{w = 2*pi*(@var{b}-1)/N} radians per sample, so bin 1 is frequency
## zero and, for a whole-number @var{b}, @var{y} is the DFT term of index
## @code{@var{b}-1}, @code{sum (@var{x}(n+1) * exp (-j*w*n))} over
## @code{n = 0:N-1}, up to rounding.  Bins are used as given: fractional,
## zero, negative and larger than N are all evaluated by the same rule (bin
## @var{b} and bin @code{@var{b}+N} agree up to rounding, and bin 0 is bin N).
##
## What is computed is @code{sum (@var{x}(n+1) * exp (j*w*(N-n)))}, which is
## @code{exp (j*w*N)} times the transform sum above.  For a whole-number bin
## that factor is 1; a fractional bin keeps it.  For the transform sum
## itself, multiply by its inverse:
##
## @example
## y0 = reshape (y(:) .* exp (-2i*pi*(bins(:) - 1)), size (y));
## @end example
##
## @strong{Shape.}  @var{y} is a row (1 x K) when @var{x} has at most one
## row, also 0 rows, and a column (K x 1) when @var{x} has two or more rows.
## The shape of @var{bins} does not matter.  An empty @var{bins} gives an
## empty @var{y} (1 x 0 or 0 x 1).
##
## @strong{Matrices.}  One call treats all of @var{x} as one sequence,
## @code{@var{x}(:)}: an N x C matrix is one signal of N*C samples, not C
## signals as for @code{fft}.  For the bins of each column, use
## @code{dftpickcols}: @code{Y = dftpickcols (X, bins)} gives them in one
## call, K x C, column @var{c} holding the bits of
## @code{dftpick (X(:,c), bins)}, and faster than a loop over the columns.
##
## @strong{Real or complex result.}  The module always returns a complex
## array, but Octave turns a complex array whose imaginary parts are all
## zero into a real one: @code{dftpick ([1 2 3], 1)} is the real 6.  So is
## one element taken out of a complex result when its own imaginary part is
## zero, which drops the sign of that zero.  Compare values, not
## @code{iscomplex} or @code{isreal}.
##
## @strong{Calls and errors.}  Exactly one output is produced, also when
## none is asked for, and inputs after the second are ignored.  The errors
## carry these identifiers:
##
## @table @code
## @item dftpick:nargin
## fewer than two inputs.
##
## @item dftpick:nargout
## more than one output asked for.
##
## @item dftpick:notDouble
## @var{x} or @var{bins} is not a double array; the message says how to
## convert it where a conversion exists (@code{double (@var{x})} for other
## numbers and logical values, and for text when its character codes are
## meant).
##
## @item dftpick:sparse
## @var{x} or @var{bins} is sparse; @code{full (@var{x})} converts it.
##
## @item dftpick:emptySignal
## @var{x} is empty but @var{bins} is not.
##
## @item dftpick:outOfMemory
## the result could not be created (in Octave the host reports its own
## out-of-memory error first).
##
## @item dftpick:interrupted
## Ctrl-C during the call, on a host that can tell a module only through an
## error (not Octave).
## @end table
##
## @strong{Interrupting.}  A call costs about N*K steps and can take long.
## Ctrl-C stops it within milliseconds as it stops Octave's own functions,
## at any signal length and number of bins: the module looks for it about
## every millisecond of work, also inside the pass over a long signal.  An
## interrupted call leaves nothing: the output is not assigned (a variable
## keeps the value it had), the unfinished result is freed, the rest of the
## workspace stays as it was, and the next call works.  The script or loop
## around the call stops too, and no @code{try}/@code{catch} takes it.
## Ctrl-C in the last millisecond of the work is answered once the call has
## returned: the output is assigned, and Octave stops at the next statement.
## Octave's own work before the module runs (converting a range of bins, or
## a complex @var{x} for the split-storage build, zero-filling a huge
## result) answers only when it is done.
##
## @strong{Accuracy, and when to prefer fft.}  The recursion's rounding
## errors grow with N much faster than an FFT's.  The error of one bin
## relative to the RMS of the spectrum, the worst of three random real
## signals, against an exact DFT (frequency 0 and N/2 are bins 1, N+1 and
## N/2+1; the error near them grows as N^2, elsewhere as N):
##
## @c accuracy table: made by bench/figures.py from docs/accuracy.md
## @multitable {2^24} {bins near frequency 0 or N/2} {other bins} {fft, worst bin}
## @headitem N @tab bins near frequency 0 or N/2 @tab other bins @tab fft, worst bin
## @item 2^12 @tab 6.5e-11 @tab 6.8e-12 @tab 6.9e-16
## @item 2^16 @tab 1.4e-8 @tab 5.0e-11 @tab 1.1e-15
## @item 2^20 @tab 5.2e-6 @tab 5.8e-10 @tab 1.4e-15
## @item 2^24 @tab 1.8e-3 @tab 6.5e-8 @tab 1.7e-15
## @end multitable
## @c end of the accuracy table
##
## Prefer @code{fft} for bins near frequency 0 or N/2 of a long signal, when
## errors near double precision matter for more than a few thousand samples,
## or when many bins are wanted: a call costs about N steps per bin,
## @code{fft} about N*log2(N) for all N bins, so @code{fft} is faster for
## short signals at every bin count, and for long ones from some bin count
## on; with Octave's own threads (@code{fftw ("threads")}), at N = 2^20,
## from a few dozen complex bins (about twice as many real ones) on.  Near frequency 0 the recursion's state
## grows to about N^2*max(abs(x)), so huge samples can overflow to NaN where
## @code{fft} stays finite; scale by a power of two first, as in
## @code{dftpick (x * 2^-64, bins) * 2^64}.  Bin numbers far beyond N lose
## accuracy, as they are not reduced; @code{bins = mod (bins - 1, N) + 1}
## reduces whole-number bins exactly.
##
## Examples:
##
## @example
## @group
## dftpick ([1 2 3 4], [1 2 3])          # 10, -2+2i, -2
## fs = 8000;  n = 0:199;  x = cos (2*pi*770*n/fs);
## b = 1 + 770*200/fs;                   # 20.25, a fractional bin
## y = dftpick (x, b) * exp (-2i*pi*(b-1));
## abs (y) / 100                         # the amplitude, close to 1
## @end group
## @end example
##
## Installed as a package, two longer examples come along, off the path: a
## DTMF decoder on fractional bins (@file{dtmf_decode.m}) and a tone's
## amplitude and phase (@file{tone_phase.m}).  They are in the folder
## @file{examples} of the package's directory; after @code{pkg load dftpick}:
##
## @example
## @group
## examples = fullfile (pkg ("list", "dftpick")@{1@}.dir, "examples");
## run (fullfile (examples, "dtmf_decode.m"))
## @end group
## @end example
##
## @seealso{dftpickcols, fft}
## @end deftypefn

## The function itself is a compiled module, dftpick.mex, in the same
## directory; Octave reads its help and its tests from this file.

## The tests below run with: test dftpick

%!function check_exact (x, bins)
%!  ## Bit-for-bit against the recursion written out in Octave's own
%!  ## arithmetic, which rounds every operation and fuses none.
%!  y = dftpick (x, bins);
%!  r = reference (x, bins);
%!  assert (size (y), size (r));
%!  assert (same_bits (real (y), real (r)));
%!  if (isreal (y))
%!    assert (all (imag (r(:)) == 0));  # narrowed by the host
%!  else
%!    assert (same_bits (imag (y), imag (r)));
%!  endif
%!endfunction

%!function y = direct_dft (x, bins)
%!  n = 0:numel (x) - 1;
%!  y = arrayfun (@(b) sum (x(:).' .* exp (-2i*pi*(b-1)*n/numel (x))), bins);
%!endfunction

%!function ok = same_bits (a, b)
%!  ok = all (all (num2hex (a(:)) == num2hex (b(:)), 2) | (isnan (a(:)) & isnan (b(:))));
%!endfunction

%!function y = reference (x, bins)
%!  n = numel (x);
%!  step = (atan (1.0) * 8.0) / n;
%!  w = (real (bins(:)) - 1.0) * step;
%!  S = sin (w);  C = cos (w);  A = C + C;
%!  xr = real (x(:));  xi = imag (x(:));
%!  r1 = repmat (xr(1), size (w));  r2 = zeros (size (w));
%!  i1 = repmat (xi(1), size (w));  i2 = zeros (size (w));
%!  for m = 2:n
%!    t = ((A .* r1) - r2) + xr(m);  r2 = r1;  r1 = t;
%!    t = ((A .* i1) - i2) + xi(m);  i2 = i1;  i1 = t;
%!  endfor
%!  if (iscomplex (x))
%!    y = complex (((C .* r1) - (S .* i1)) - r2, ((C .* i1) + (S .* r1)) - i2);
%!  else
%!    y = complex ((C .* r1) - r2, S .* r1);
%!  endif
%!  if (rows (x) <= 1)
%!    y = y.';
%!  endif
%!endfunction

## Worked examples
%!assert (dftpick ([1 2 3 4], [1 2 3]), [10, -2+2i, -2], 1e-12)
%!assert (dftpick ([1 2+1i 3 4-1i], [1 2 4]), [10, 2i, -4-2i], 1e-12)
%!assert (dftpick (ones (1, 64), 1), 64)
%!assert (dftpick (7, [1 2 5]), [7 7 7], 1e-14)

## Exact rounding, real and complex, across bin kinds and signal lengths
%!test
%! randn ("state", 3);
%! bins = [1 2 3.5 0 -2 -0.25 9 64.5 1e3 17 2.125 33 5 6 7 8 11];
%! for n = [1 2 3 7 8 64 257]
%!   check_exact (randn (1, n), bins);
%!   check_exact (complex (randn (n, 1), randn (n, 1)), bins);
%! endfor
%!test
%! check_exact ([1 NaN 3], [1 2]);
%! check_exact ([1 2 3], [1 NaN Inf 2 -Inf]);
%! check_exact ([1 Inf 3 4], 1.5);
%! check_exact (complex ([1 2 3], [0 0 0]), [1 2.5]);
%! check_exact ([1e300 1e300 -1e300], [1.25 2]);
%! check_exact ([-0 -0], [1 1.5]);
%!test
%! ## A fractional bin keeps the factor exp(j*w*N); removing it leaves the
%! ## transform sum.
%! x = [1 -2 0.5 3 -1 2 0.25];  b = 1.5;  n = 0:6;  w = 2*pi*(b-1)/7;
%! y = dftpick (x, b);
%! assert (y * exp (-1i*w*7), sum (x .* exp (-1i*w*n)), 1e-12);
%! assert (abs (y - sum (x .* exp (-1i*w*n))) > 1);
%!test
%! x = [3 -1 4 1 -5 9 2 -6];
%! assert (dftpick (x, [0 9 -7]), dftpick (x, [8 1 1]), 1e-12);
%! assert (dftpick (x, 1:8), direct_dft (x, 1:8), 1e-12);

## The zero imaginary part of bin 1 keeps the sign of the last recursion
## value; a fractional second bin keeps the result complex.
%!test
%! ## (Indexing one element would narrow it, so take imag of the array.)
%! y = dftpick ([2 -3], [1 1.5]);
%! assert (real (y)(1), -1);
%! assert (1 ./ imag (y)(1), Inf);
%! y = dftpick ([-2 -3], [1 1.5]);
%! assert (1 ./ imag (y)(1), -Inf);

## Non-finite values
%!test
%! assert (all (isnan (dftpick ([1 NaN 3], [1 2 2.5]))));
%! y = dftpick ([1 2 3], [1 NaN 2]);
%! assert (isnan (y(2)));
%! assert (isfinite (y([1 3])));

## Shapes: only the row count of x decides row or column
%!test
%! x = [1 -2 3 5 -1 0 2 4];
%! y = dftpick (x, [1 3]);
%! assert (size (y), [1 2]);
%! assert (y(1), sum (x));
%! assert (y(2), direct_dft (x, 3), 1e-12);
%! assert (dftpick (x.', [1 3]), y.');
%! assert (size (dftpick (5, [1 2 3])), [1 3]);
%!test
%! x = reshape (1:12, 3, 4) + 0.5i;
%! y = dftpick (x, [1 2 4.5]);
%! assert (size (y), [3 1]);
%! assert (y, dftpick (x(:).', [1 2 4.5]).');
%!assert (size (dftpick (zeros (0, 5), [])), [1 0])
%!assert (size (dftpick (zeros (0, 5), zeros (0, 3))), [1 0])
%!assert (size (dftpick ([], [])), [1 0])
%!assert (size (dftpick (ones (3, 2), [])), [0 1])
%!assert (size (dftpick (ones (2, 1), zeros (1, 0))), [0 1])
%!test
%! x = [1 2 3 4 5];  b = [1 2.5 3 -1];
%! y = dftpick (x, b);
%! assert (dftpick (x, b.'), y);
%! assert (dftpick (x, reshape (b, 2, 2)), y);
%! assert (dftpick (x.', reshape (b, 2, 2)), y.');

## Complex bins: only their real parts count
%!assert (dftpick ([1 2 3 4], [1+5i 2.5-3i]), dftpick ([1 2 3 4], [1 2.5]))

## Outputs and inputs beyond the call form
%!test
%! dftpick ([1 2 3 4], [1 2 3]);
%! assert (ans, [10, -2+2i, -2], 1e-12);
%!error id=dftpick:nargout [a, b] = dftpick ([1 2], [1 2]);
%!error <^dftpick: expected at most one output, as in y = dftpick\(x, bins\)$> [a, b, c] = dftpick (1, 1);
%!test
%! a = "kept";
%! try
%!   [a, b] = dftpick ([1 2 3 4], [1 2 3]);
%! catch err
%!   assert (err.identifier, "dftpick:nargout");
%! end_try_catch
%! assert (a, "kept");
%! assert (exist ("b", "var"), 0);
%! assert (dftpick ([1 2 3 4], [1 2 3]), [10, -2+2i, -2], 1e-12);
%!assert (dftpick ([1 2 3 4], [1 2], "more", {1}, sparse (1)), dftpick ([1 2 3 4], [1 2]))

## Errors
%!error id=dftpick:nargin dftpick ()
%!error id=dftpick:nargin dftpick ([1 2])
%!error id=dftpick:notDouble dftpick (single ([1 2]), 1)
%!error id=dftpick:notDouble dftpick ([1 2], single (1))
%!error id=dftpick:notDouble dftpick (int32 ([1 2]), 1)
%!error id=dftpick:notDouble dftpick ([1 2], uint8 (1))
%!error id=dftpick:notDouble dftpick ([true false], 1)
%!error id=dftpick:notDouble dftpick ("ab", 1)
%!error id=dftpick:notDouble dftpick ({1, 2}, 1)
%!error id=dftpick:notDouble dftpick (struct ("a", 1), 1)
%!error id=dftpick:sparse dftpick (sparse ([1 0 2]), 1)
%!error id=dftpick:sparse dftpick ([1 2], sparse (1))
%!error id=dftpick:emptySignal dftpick ([], 1)
%!error id=dftpick:emptySignal dftpick (zeros (0, 5), [1 2])
%!test
%! ## The advice fits the class given: a conversion where one works, and
%! ## for what double () cannot convert only what is needed.
%! wrong = {single([1 2]), "dftpick:notDouble", "NAME must be a full double array, not single; convert it with double(NAME)";
%!          int8(2),        "dftpick:notDouble", "NAME must be a full double array, not int8; convert it with double(NAME)";
%!          [true false],   "dftpick:notDouble", "NAME must be a full double array, not logical; convert it with double(NAME)";
%!          sparse(true),   "dftpick:notDouble", "NAME must be a full double array, not sparse logical; convert it with full(double(NAME))";
%!          sparse([1 0 2]), "dftpick:sparse",   "NAME must be a full double array, not sparse; convert it with full(NAME)";
%!          "ab",           "dftpick:notDouble", "NAME is text (char), not a numeric array; if its character codes are meant, convert it with double(NAME)";
%!          {1, 2},         "dftpick:notDouble", "NAME must be a numeric array (a full double array), not of class cell";
%!          struct("a", 1), "dftpick:notDouble", "NAME must be a numeric array (a full double array), not of class struct";
%!          @sin,           "dftpick:notDouble", "NAME must be a numeric array (a full double array), not of class function_handle";
%!          containers.Map(), "dftpick:notDouble", "NAME must be a numeric array (a full double array), not of class containers.Map"};
%! for i = 1:rows (wrong)
%!   for name = {"x", "bins"}
%!     args = {[1 2 3], 2};
%!     args{strcmp (name{1}, "bins") + 1} = wrong{i, 1};
%!     try
%!       dftpick (args{:});
%!       error ("no error for %s of class %s", name{1}, class (wrong{i, 1}));
%!     catch err
%!       assert (err.identifier, wrong{i, 2});
%!       assert (err.message, ["dftpick: " strrep(wrong{i, 3}, "NAME", name{1})]);
%!     end_try_catch
%!   endfor
%! endfor
%!test
%! ## The host survives every error and answers the next call correctly.
%! bad = {@() dftpick(), "dftpick:nargin";
%!        @() dftpick (1), "dftpick:nargin";
%!        @() dftpick (single (1), 1), "dftpick:notDouble";
%!        @() dftpick (1, "a"), "dftpick:notDouble";
%!        @() dftpick (sparse (1), 1), "dftpick:sparse";
%!        @() dftpick (zeros (1, 0), 1), "dftpick:emptySignal"};
%! x = [1 2+1i 3 4-1i];  b = [1 2 4 1.5];
%! good = dftpick (x, b);
%! for i = 1:rows (bad)
%!   try
%!     bad{i, 1} ();
%!     error ("no error from call %d", i);
%!   catch err
%!     assert (err.identifier, bad{i, 2});
%!     assert (isempty (strfind (err.message, "dftpick: dftpick")));
%!   end_try_catch
%!   assert (dftpick (x, b), good);
%! endfor

%!demo
%! ## A tone's amplitude and phase from one fractional bin: 770 Hz in 200
%! ## samples at 8 kHz falls between whole bins (bin 20.25); the factor a
%! ## fractional bin keeps is taken off first.
%! fs = 8000;  n = 0:199;  f = 770;  phase = 0.6;
%! x = 0.8 * cos (2*pi*f*n/fs + phase) + 0.05 * randn (size (n));
%! b = 1 + f * numel (n) / fs;
%! y = dftpick (x, b) * exp (-2i*pi*(b-1));
%! printf ("amplitude %.3f (0.8), phase %.3f rad (0.6)\n", 2 * abs (y) / numel (n), angle (y));

%!demo
%! ## A few bins of a long signal, against the whole spectrum from fft.
%! x = randn (1, 2^20);  bins = [1 1001 2^19+1 12345.5];
%! tic;  y = dftpick (x, bins);  t_pick = toc;
%! tic;  Y = fft (x);  t_fft = toc;
%! printf ("4 bins: %.1f ms; fft: %.1f ms; largest difference at the whole bins: %.2g\n", ...
%!         1e3 * t_pick, 1e3 * t_fft, max (abs (y(1:3) - Y(bins(1:3)))));

## Times dftpick in GNU Octave, in one process: complex against real
## signals, dftpick against fft, and the split-storage build (dftpick_split)
## against the interleaved one (dftpick). Repetitions of all cases run in a
## new random order each round, so a burst of load from elsewhere spreads
## over the cases; the medians are reported.
##
## usage (from scripts/bench-octave): bench_octave (OUT_MD, ROUNDS)
function bench_octave (out, rounds)
  load_before = load_average ();
  rand ("seed", 1);
  big = 2^20;
  mid = 65536;
  xr = rand (1, big) - 0.5;
  xc = complex (rand (1, big) - 0.5, rand (1, big) - 0.5);
  mr = xr(1:mid);
  mc = xc(1:mid);
  b1 = 3.25;
  b14 = 1 + (0:13) * 37.5;
  b28 = 1 + (0:27) * 37.5;
  b140 = 1 + (0:139) * 3.75;

  ## name, call; each call returns a result so nothing is optimized away.
  cases = {
    "real, N = 2^20, 1 bin",                  @() dftpick (xr, b1);
    "complex, N = 2^20, 1 bin",               @() dftpick (xc, b1);
    "complex, N = 2^20, 1 bin (split build)", @() dftpick_split (xc, b1);
    "real, N = 2^20, 28 bins",                @() dftpick (xr, b28);
    "complex, N = 2^20, 14 bins",             @() dftpick (xc, b14);
    "complex, N = 2^20, 28 bins",             @() dftpick (xc, b28);
    "complex, N = 2^20, 28 bins (split build)", @() dftpick_split (xc, b28);
    "fft(x), real x, N = 2^20",               @() fft (xr);
    "fft(x), complex x, N = 2^20",            @() fft (xc);
    "real, N = 65536, 140 bins",              @() dftpick (mr, b140);
    "complex, N = 65536, 140 bins",           @() dftpick (mc, b140);
    "complex, N = 65536, 140 bins (split build)", @() dftpick_split (mc, b140);
  };
  n = rows (cases);
  times = zeros (rounds, n);
  for c = 1:n
    cases{c, 2} ();  # warm up: module loaded, fft planned, pages touched
  endfor
  for r = 1:rounds
    for c = randperm (n)
      f = cases{c, 2};
      reps = 0;
      t0 = tic ();
      do
        y = f ();
        reps += 1;
        elapsed = toc (t0);
      until (elapsed > 0.02)
      times(r, c) = elapsed / reps;
    endfor
  endfor
  med = median (times, 1) * 1e3;  # ms per call
  at = @(name) med(find (strcmp (cases(:, 1), name)));

  fid = fopen (out, "w");
  fprintf (fid, "# dftpick in GNU Octave\n\n");
  fprintf (fid, "Measured by `scripts/bench-octave` in GNU Octave %s on %s,\n",
           OCTAVE_VERSION, strtrim (cpu_name ()));
  fprintf (fid, "load average %s at the start: one process,\n", load_before);
  fprintf (fid, "%d rounds, every case once per round in a random order (each at least\n", rounds);
  fprintf (fid, "20 ms of calls); medians. `dftpick` is the interleaved-storage build\n");
  fprintf (fid, "(`build/bench-octave/dftpick.mex`), `split build` the split-storage one.\n");
  fprintf (fid, "`fft` is Octave's own, on its default %d FFTW threads (`fftw (\"threads\")`).\n\n",
           fftw ("threads"));
  fprintf (fid, "| case | ms per call |\n|---|---|\n");
  for c = 1:n
    fprintf (fid, "| %s | %.3f |\n", cases{c, 1}, med(c));
  endfor
  fprintf (fid, "\n| ratio | value |\n|---|---|\n");
  ## label, numerator case, denominator case
  ratios = {
    "complex / real, N = 2^20, 1 bin", ...
      "complex, N = 2^20, 1 bin", "real, N = 2^20, 1 bin";
    "fft(complex x) / 14 complex bins, N = 2^20", ...
      "fft(x), complex x, N = 2^20", "complex, N = 2^20, 14 bins";
    "fft(complex x) / 28 complex bins, N = 2^20", ...
      "fft(x), complex x, N = 2^20", "complex, N = 2^20, 28 bins";
    "fft(real x) / 28 real bins, N = 2^20", ...
      "fft(x), real x, N = 2^20", "real, N = 2^20, 28 bins";
    "complex / real, N = 65536, 140 bins", ...
      "complex, N = 65536, 140 bins", "real, N = 65536, 140 bins";
    "split build / interleaved, complex, N = 2^20, 1 bin", ...
      "complex, N = 2^20, 1 bin (split build)", "complex, N = 2^20, 1 bin";
    "split build / interleaved, complex, N = 2^20, 28 bins", ...
      "complex, N = 2^20, 28 bins (split build)", "complex, N = 2^20, 28 bins";
    "split build / interleaved, complex, N = 65536, 140 bins", ...
      "complex, N = 65536, 140 bins (split build)", "complex, N = 65536, 140 bins";
  };
  for r = 1:rows (ratios)
    fprintf (fid, "| %s | %.2f |\n", ratios{r, 1}, at (ratios{r, 2}) / at (ratios{r, 3}));
  endfor
  fclose (fid);
  printf ("%s", fileread (out));
endfunction

## The CPU as scripts/bench-octave describes it, else its model name.
function name = cpu_name ()
  name = getenv ("DFTPICK_CPU");
  if (! isempty (name))
    return;
  endif
  name = "this machine";
  text = fileread ("/proc/cpuinfo");
  m = regexp (text, 'model name\s*:\s*([^\n]*)', "tokens", "once");
  if (! isempty (m))
    name = m{1};
  endif
endfunction

## Times dftpickcols in GNU Octave against what a user would do instead, on
## the shapes of frame-by-frame use: a loop of dftpick over the columns, the
## product E*X with E = exp(-2i*pi*(b-1)*(n-1)/N) built beforehand, fft(X),
## and on one long shape eight calls of dftpick. Every case of a shape runs
## once per round in a new random order, so a burst of load from elsewhere
## spreads over them; the fastest repetition of each case is kept (the
## machine is shared) and the ratios are taken between those.
##
## Run once per thread setting (scripts/bench-octave): the BLAS and FFTW
## threads are the process's, so one process measures one setting.
## usage: bench_cols (OUT_MD, ROUNDS, THREADS)    THREADS: "one" or "default"
function bench_cols (out, rounds, threads)
  randn ("state", 1);
  if (strcmp (threads, "one"))
    fftw ("threads", 1);
    label = "one BLAS and FFTW thread";
  else
    label = "the default threads";
  endif
  shapes = {205, 390, 8, "DTMF at 8 kHz";
            256, 10000, 16, "";
            1024, 2000, 4, "";
            64, 20000, 2, "";
            65536, 8, 280, "long frames, many bins"};
  fid = fopen (out, "w");
  fprintf (fid, "### %s\n\n", label);
  fprintf (fid, "GNU Octave %s, BLAS: %s, FFTW threads: %d; %d rounds, fastest of each case;\n",
           OCTAVE_VERSION, blas_name (), fftw ("threads"), rounds);
  fprintf (fid, "load average %s at the start of this run.\n\n", load_average ());
  fprintf (fid, "| N x M, K | dftpickcols | loop of dftpick | E*X | fft(X) | eight dftpick | loop / cols | E*X / cols | fft / cols |\n");
  fprintf (fid, "|---|---|---|---|---|---|---|---|---|\n");
  for s = 1:rows (shapes)
    [N, M, K, note] = shapes{s, :};
    X = randn (N, M);
    b = 1 + (0:K-1) * (N / 2 - 1) / max (K - 1, 1) + 0.25;  # fractional, spread over the band
    E = exp (-2i * pi * (b(:) - 1) * (0:N-1) / N);
    cases = {"cols", @() dftpickcols (X, b)};
    if (M <= 20000 && N * M * K <= 1e8)
      cases(end+1, :) = {"loop", @() loop_cols (X, b)};
    endif
    cases(end+1, :) = {"EX", @() E * X};
    cases(end+1, :) = {"fft", @() fft (X)};
    if (M == 8)
      cases(end+1, :) = {"eight", @() loop_cols (X, b)};
      cases(strcmp (cases(:, 1), "loop"), :) = [];
    endif
    n = rows (cases);
    best = inf (1, n);
    for c = 1:n
      cases{c, 2} ();  # warm up: pages touched, fft planned
    endfor
    for r = 1:rounds
      for c = randperm (n)
        f = cases{c, 2};
        f ();  # warm up before each timed call
        reps = 0;
        t0 = tic ();
        do
          y = f ();
          reps += 1;
          elapsed = toc (t0);
        until (elapsed > 0.02)
        best(c) = min (best(c), elapsed / reps);
      endfor
    endfor
    ms = @(name) 1e3 * best(strcmp (cases(:, 1), name));
    cell_of = @(name) ifelse_text (any (strcmp (cases(:, 1), name)), name, ms);
    ratio = @(name) ratio_text (any (strcmp (cases(:, 1), name)), name, ms);
    title = sprintf ("%d x %d, %d", N, M, K);
    if (! isempty (note))
      title = [title " (" note ")"];
    endif
    fprintf (fid, "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", title, cell_of ("cols"),
             cell_of ("loop"), cell_of ("EX"), cell_of ("fft"), cell_of ("eight"),
             ratio ("loop"), ratio ("EX"), ratio ("fft"));
    if (M == 8)
      fprintf (fid, "\n(65536 x 8: eight dftpick / cols = %.2f)\n", ms ("eight") / ms ("cols"));
    endif
  endfor
  fclose (fid);
  printf ("%s", fileread (out));
endfunction

function Y = loop_cols (X, b)
  Y = zeros (numel (b), columns (X));
  for c = 1:columns (X)
    Y(:, c) = dftpick (X(:, c), b);
  endfor
endfunction

function t = ifelse_text (present, name, ms)
  if (present)
    t = sprintf ("%.3g ms", ms (name));
  else
    t = "";
  endif
endfunction

function t = ratio_text (present, name, ms)
  if (present)
    t = sprintf ("%.1f", ms (name) / ms ("cols"));
  else
    t = "";
  endif
endfunction

function name = blas_name ()
  name = "?";
  try
    v = version ("-blas");
    name = strtrim (strsplit (v, "\n"){1});
  catch
  end_try_catch
endfunction

## Calls dftpick many times with 0 to 40 bins, real and complex signals,
## rows and columns, checking every result and clearing the results between
## rounds. Meant to run under glibc's checking allocator
## (LD_PRELOAD=libc_malloc_debug.so.0 MALLOC_CHECK_=3): a result whose
## storage is smaller than its elements overruns the heap, and the allocator
## stops Octave when the block is freed. Prints "all N results right".
1;

function bad = check_result (y, x, bins)
  ## Against the direct sum with a bound fitting these short signals: the
  ## values in storage left unwritten or read past would not fit it.
  bad = 0;
  n = numel (x);
  want_size = [1, numel(bins)];
  if (rows (x) > 1)
    want_size = fliplr (want_size);
  endif
  if (! isequal (size (y), want_size))
    bad = 1;
    return;
  endif
  w = 2 * pi * (bins(:) - 1) / n;
  j = 0:n-1;
  direct = exp (1i * w * n) .* (exp (-1i * w * j) * x(:));
  if (any (abs (y(:) - direct) > 1e-9 * max (1, sum (abs (x(:))))))
    bad = 1;
  endif
endfunction

rounds = 50;
calls = 0;
wrong = 0;
for round = 1:rounds
  results = cell (41, 4);
  inputs = cell (41, 4);
  for k = 0:40
    n = 1 + mod (7 * k + round, 23);
    bins = 1 + (0:k-1) * 0.75 - round / 8;
    xr = sin (0.3 * (1:n) + round);
    xc = xr + 1i * cos (0.7 * (1:n) - k);
    kinds = {xr, xc, xr(:), xc(:)};
    for v = 1:4
      inputs{k + 1, v} = kinds{v};
      results{k + 1, v} = dftpick (kinds{v}, bins);
      calls += 1;
    endfor
  endfor
  for k = 0:40
    bins = 1 + (0:k-1) * 0.75 - round / 8;
    for v = 1:4
      wrong += check_result (results{k + 1, v}, inputs{k + 1, v}, bins);
    endfor
  endfor
  clear -x rounds calls wrong round
  if (mod (round, 10) == 0)
    clear dftpick  # unload and load the module again now and then
  endif
endfor
if (wrong != 0)
  printf ("%d of %d results wrong\n", wrong, calls);
  exit (1);
endif
printf ("all %d results right\n", calls);

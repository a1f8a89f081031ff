## Times dftpick built with the C library's sines (dftpick) against the
## build with its own (dftpick_sines, DFTPICK_PORTABLE_SINES=1) in one
## Octave session, the two alternating call by call, fastest of ROUNDS
## rounds after a warm-up each. Prints a Markdown table.
## usage: bench_sines_octave (rounds)
function bench_sines_octave (rounds)
  cases = {1, 20000; 8, 20000; 64, 20000; 256, 20000; 65536, 280};
  printf ("| N | K | C library's (ms) | own (ms) | own / C library's |\n");
  printf ("|---:|---:|---:|---:|---:|\n");
  for i = 1:rows (cases)
    [n, k] = deal (cases{i, :});
    rand ("seed", n);
    x = rand (1, n) * 2 - 1;
    bins = 1 + mod ((0:k-1) * 7919 + 3, n);
    fns = {@() dftpick (x, bins), @() dftpick_sines (x, bins)};
    best = [Inf Inf];
    for r = 1:rounds
      for f = 1:2
        fns{f} ();  # warm-up
        t = tic ();
        fns{f} ();
        best(f) = min (best(f), toc (t));
      endfor
    endfor
    printf ("| %d | %d | %.3f | %.3f | %.2f |\n", n, k, 1e3 * best(1), 1e3 * best(2),
            best(2) / best(1));
  endfor
endfunction

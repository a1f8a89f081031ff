## Every kind of value Octave may hold a double array as, given to dftpick
## as x and as bins: the result must be the bits of the same call on
## full (value), and a value the module does not take must end in its error,
## never in a crash. Some kinds (diagonal, permutation, range, index) are
## stored in a form of their own that the host converts when a module asks
## for their doubles; a complex diagonal matrix is the one whose conversion
## in Octave 7.3 overruns the heap. Meant to run under glibc's checking
## allocator (LD_PRELOAD=libc_malloc_debug.so.0 MALLOC_CHECK_=3), which
## stops or hangs the process on such an overrun, with a time limit.
## Prints "all N calls right".
1;

function ok = same_bits (a, b)
  ok = isequal (size (a), size (b)) && isequal (iscomplex (a), iscomplex (b)) ...
       && isequal (typecast (real (a(:)), "uint64"), typecast (real (b(:)), "uint64")) ...
       && isequal (typecast (imag (a(:)), "uint64"), typecast (imag (b(:)), "uint64"));
endfunction

## {value, the kind Octave holds it as (typeinfo)}: if Octave stores one
## differently, the case no longer tests what it says, and that fails too.
taken = {
  diag([1+1i 2 3]),                "complex diagonal matrix"
  eye(4) * (1+2i),                 "complex diagonal matrix"
  eye(3)(1,:) * (1+1i),            "complex diagonal matrix"  # a row of one stays diagonal
  diag([1+1i -2i], 3, 5),          "complex diagonal matrix"
  diag([NaN+1i, Inf, -0-0i, 4]),   "complex diagonal matrix"
  eye(64) * (0.5-1i),              "complex diagonal matrix"
  diag([1 -2 3]),                  "diagonal matrix"
  eye(3)(:,[2 1 3]),               "permutation matrix"
  1:5,                             "double_range"
  0:0.25:2,                        "double_range"
  find([1 0 1 1 0 1]),             "lazy_index"
  1+2i,                            "complex scalar"
  complex(3, 0),                   "complex scalar"
  [1+1i 2 3; 4 5-2i 6],            "complex matrix"
  complex([1 2 3], [0 0 0]),       "complex matrix"
  2.5,                             "scalar"
  [1 2 3; 4 5 6],                  "matrix"
};
## {value, its kind, the error it must end in}
refused = {
  sparse([1 0 2]) * 1i,            "sparse complex matrix",        "dftpick:sparse"
  sparse([1 0 2]),                 "sparse matrix",                "dftpick:sparse"
  single(eye(3) * 1i),             "float complex diagonal matrix", "dftpick:notDouble"
  single([1 2i]),                  "float complex matrix",         "dftpick:notDouble"
  true(1, 3),                      "bool matrix",                  "dftpick:notDouble"
  int8([1 2 3]),                   "int8 matrix",                  "dftpick:notDouble"
};

signals = {[1 -2 3 0.5 4], [1+1i; 2; -3i], 7};
bin_lists = {[1 2 2.5 -1], 1, [1 3+1i]};
calls = 0;
wrong = {};
for round = 1:20
  for c = 1:rows (taken)
    v = taken{c, 1};
    if (! strcmp (typeinfo (v), taken{c, 2}))
      wrong{end+1} = sprintf ("case %d is a %s here, not a %s", c, typeinfo (v), taken{c, 2});
      continue;
    endif
    for b = 1:numel (bin_lists)
      calls += 1;
      if (! same_bits (dftpick (v, bin_lists{b}), dftpick (full (v), bin_lists{b})))
        wrong{end+1} = sprintf ("x = case %d (%s), bins %d", c, taken{c, 2}, b);
      endif
    endfor
    for s = 1:numel (signals)
      calls += 1;
      if (! same_bits (dftpick (signals{s}, v), dftpick (signals{s}, full (v))))
        wrong{end+1} = sprintf ("bins = case %d (%s), x %d", c, taken{c, 2}, s);
      endif
    endfor
  endfor
  for c = 1:rows (refused)
    v = refused{c, 1};
    if (! strcmp (typeinfo (v), refused{c, 2}))
      wrong{end+1} = sprintf ("refused case %d is a %s here, not a %s", c, typeinfo (v),
                              refused{c, 2});
      continue;
    endif
    for as_bins = [false true]
      calls += 1;
      try
        if (as_bins)
          dftpick ([1 2 3], v);
        else
          dftpick (v, [1 2]);
        endif
        wrong{end+1} = sprintf ("refused case %d (%s) was taken", c, refused{c, 2});
      catch err
        if (! strcmp (err.identifier, refused{c, 3}))
          wrong{end+1} = sprintf ("refused case %d (%s): %s", c, refused{c, 2}, err.identifier);
        endif
      end_try_catch
    endfor
  endfor
  if (! isempty (wrong))
    break;
  endif
  clear v
endfor
if (! isempty (wrong))
  printf ("%s\n", wrong{:});
  exit (1);
endif
printf ("all %d calls right\n", calls);

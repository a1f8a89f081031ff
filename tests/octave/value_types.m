## Every kind of value Octave may hold a double array as, given to dftpick
## as x and as bins, directly and through feval: the result must be the bits
## (or the error) of the same call on a plain dense copy of the same numbers.
## Some kinds (diagonal, permutation, range, index) are stored in a form of
## their own that the host converts when a module asks for their doubles; a
## complex diagonal matrix is the one whose conversion in Octave 7.3 overruns
## the heap; a magic integer (an integer literal of 2^53 or more, kept as an
## int64 or uint64 until stored) holds an integer's bits, and its number is
## the double that storing it gives. Magic integers and the null matrix live
## only in the call that spells them, so each value is written as code and
## the calls are evaluated from it. Meant to run under glibc's checking
## allocator (LD_PRELOAD=libc_malloc_debug.so.0 MALLOC_CHECK_=3), which
## stops or hangs the process on such an overrun, with a time limit.
## Prints "all N calls right". The function under test is dftpick, or the
## one named as the script's last argument (dftpickcols).
1;

function ok = same_bits (a, b)
  if (ischar (a) || ischar (b))
    ok = isequal (a, b);
    return;
  endif
  ok = isequal (size (a), size (b)) && isequal (iscomplex (a), iscomplex (b)) ...
       && isequal (typecast (real (a(:)), "uint64"), typecast (real (b(:)), "uint64")) ...
       && isequal (typecast (imag (a(:)), "uint64"), typecast (imag (b(:)), "uint64"));
endfunction

## The result of the call that code spells (reading x and b), or the
## identifier of its error.
function out = outcome (code, x, b)
  try
    out = eval (code);
  catch err
    out = err.identifier;
  end_try_catch
endfunction

## {code of a value, the kind Octave holds it as (typeinfo)}; a value that
## Octave stores as another kind fails.
addpath (fileparts (mfilename ("fullpath")));
taken = double_kinds ();
## The kinds of a plain dense copy.
plain = {"scalar", "matrix", "complex scalar", "complex matrix"};
## {value, its kind, the error it must end in}
refused = {
  sparse([1 0 2]) * 1i,            "sparse complex matrix",        "dftpick:sparse"
  sparse([1 0 2]),                 "sparse matrix",                "dftpick:sparse"
  single(eye(3) * 1i),             "float complex diagonal matrix", "dftpick:notDouble"
  single([1 2i]),                  "float complex matrix",         "dftpick:notDouble"
  true(1, 3),                      "bool matrix",                  "dftpick:notDouble"
  int8([1 2 3]),                   "int8 matrix",                  "dftpick:notDouble"
};

args = argv ();
fn = "dftpick";
if (! isempty (args) && any (strcmp (args{end}, {"dftpick", "dftpickcols"})))
  fn = args{end};
endif
call = @(code) strrep (code, "FN", fn);

signals = {[1 -2 3 0.5 4], [1+1i; 2; -3i], 7};
bin_lists = {[1 2 2.5 -1], 1, [1 3+1i], zeros(1, 0)};
## The call on a value spelled as code (%s), the other input as a variable.
x_calls = {call("FN (%s, b)"), call("feval (@FN, %s, b)")};
bin_calls = {call("FN (x, %s)"), call("feval (@FN, x, %s)")};
calls = 0;
wrong = {};
for round = 1:20
  for c = 1:rows (taken)
    code = taken{c, 1};
    kind = eval (sprintf ("typeinfo (%s)", code));
    dense = full (eval (code));  # stored: a plain copy of the same numbers
    if (! strcmp (kind, taken{c, 2}) || ! any (strcmp (typeinfo (dense), plain)))
      wrong{end+1} = sprintf ("case %d is a %s here (stored: %s), not a %s", c, kind,
                              typeinfo (dense), taken{c, 2});
      continue;
    endif
    for f = 1:numel (x_calls)
      for i = 1:numel (bin_lists)
        calls += 1;
        b = bin_lists{i};
        if (! same_bits (outcome (sprintf (x_calls{f}, code), [], b),
                         outcome (call ("FN (x, b)"), dense, b)))
          wrong{end+1} = sprintf ("x = %s (%s), bins %d, call %d", code, kind, i, f);
        endif
      endfor
      for i = 1:numel (signals)
        calls += 1;
        x = signals{i};
        if (! same_bits (outcome (sprintf (bin_calls{f}, code), x, []),
                         outcome (call ("FN (x, b)"), x, dense)))
          wrong{end+1} = sprintf ("bins = %s (%s), x %d, call %d", code, kind, i, f);
        endif
      endfor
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
          feval (fn, [1 2 3], v);
        else
          feval (fn, v, [1 2]);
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
printf ("all %d calls of %s right\n", calls, fn);

## Calls dftpick and/or dftpickcols (named as the script's arguments;
## dftpick if none is) with every kind of double value of double_kinds.m as
## x and as bins, and fails if 200000 calls of any of them grow the process
## by more than 1 MB, after a warm-up of a tenth as many calls of each.
## Caught so: a result made the interleaved way that loses the storage of
## the empty array it started as, and dimensions asked for before the data
## of a value Octave converts for the module (a range, a diagonal matrix, in
## the split build any complex array), whose block Octave 7.3 then loses;
## about 80 bytes a call, 16 MB here. Prints "no leak". A number among the
## arguments makes each call that many times, unmeasured, for a leak checker
## (valgrind_calls.py, whose process grows anyway); it then prints "called".
1;

function kb = resident_kb ()
  status = fileread ("/proc/self/status");
  kb = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
endfunction

args = argv ();
functions = args(ismember (args, {"dftpick", "dftpickcols"}));
if (isempty (functions))
  functions = {"dftpick"};
endif
numbers = str2double (args);
checked = ! any (isfinite (numbers));
count = 200000;
if (! checked)
  count = numbers(find (isfinite (numbers), 1));
endif
addpath (fileparts (mfilename ("fullpath")));
kinds = double_kinds ();
[~, first] = unique (kinds(:,2), "first");
## One value of each kind, and an N-d one (a dimension query of four).
values = [kinds(sort (first), 1); {"complex (ones (2, 1, 3, 2), 1)"}];

## Each value as x, with the next one as bins (the null matrix, the one
## empty value, with itself): every kind in either place, in half the
## calls.
full_values = values(! cellfun (@(code) isempty (eval (code)), values));
empty_values = setdiff (values, full_values);
calls = {};
for f = 1:numel (functions)
  for i = 1:numel (full_values)
    calls{end+1} = sprintf ("y = %s (%s, %s);", functions{f}, full_values{i},
                            full_values{mod (i, numel (full_values)) + 1});
  endfor
  for i = 1:numel (empty_values)
    calls{end+1} = sprintf ("y = %s (%s, %s);", functions{f}, empty_values{i}, empty_values{i});
  endfor
endfor

## Each call written out in the loop, so that magic integers and the null
## matrix reach the function as such.
repeat = @(count, code) sprintf ("for i = 1:%d\n%s\nendfor", count, code);
if (! checked)
  eval (repeat (count, strjoin (calls, "\n")));
  printf ("called %d calls of %s %d times each\n", numel (calls), strjoin (functions, " and "),
          count);
  return;
endif
## Whatever the process keeps, it has by now (also what reading its size
## costs the first time: some 450 kB).
eval (repeat (count / 10, strjoin (calls, "\n")));
resident_kb ();
grown = zeros (size (calls));
for c = 1:numel (calls)
  before = resident_kb ();
  eval (repeat (count, calls{c}));
  grown(c) = resident_kb () - before;
endfor
if (any (grown > 1024))
  for c = find (grown > 1024)
    printf ("%s grew by %d kB over %d calls\n", calls{c}, grown(c), count);
  endfor
  exit (1);
endif
printf ("no leak in %d calls of %s, %d times each (grew by at most %d kB)\n",
        numel (calls), strjoin (functions, " and "), count, max (grown));

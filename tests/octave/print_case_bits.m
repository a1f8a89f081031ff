## print_case_bits (TABLE)
##
## Calls dftpick on every case of TABLE (name | x | bins, see
## tests/cases/shared.txt) and prints one line per result element:
##   BITS <name> <index> <real bits> <imag bits> <1 if Octave made y real>
## followed by  COUNT <name> <elements>  for each case.  The bits are the
## 16 hex digits of num2hex.
function print_case_bits (table)
  dir = fileparts (table);
  lines = strsplit (fileread (table), "\n");
  for i = 1:numel (lines)
    line = strtrim (lines{i});
    if (isempty (line) || line(1) == "#")
      continue;
    endif
    fields = strtrim (strsplit (line, "|"));
    if (numel (fields) != 3)
      error ("print_case_bits: %s:%d: expected name | x | bins", table, i);
    endif
    y = dftpick (read_operand (fields{2}, dir), read_operand (fields{3}, dir));
    re = real (y(:));
    im = imag (y(:));
    for k = 1:numel (y)
      printf ("BITS %s %d %s %s %d\n", fields{1}, k, num2hex (re(k)), num2hex (im(k)),
              isreal (y));
    endfor
    printf ("COUNT %s %d\n", fields{1}, numel (y));
  endfor
endfunction

function a = read_operand (text, dir)
  if (text(1) != "@")
    a = eval (text);
    return;
  endif
  rows = strsplit (strtrim (fileread (fullfile (dir, text(2:end)))), "\n");
  a = [];
  for r = 1:numel (rows)
    a(r, :) = str2double (regexp (strtrim (rows{r}), '\s+', "split"));
  endfor
endfunction

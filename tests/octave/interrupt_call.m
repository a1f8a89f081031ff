## Run by interrupt.py, which interrupts this octave-cli (SIGINT, or Ctrl-C
## on its terminal) during the first long call of the loop below, then reads
## what this prints:
##   CALLING <i>        call i of the loop starts now
##   RETURNED           a call ran to its end
##   CAUGHT <id>        a call ended in an error, which catch took
##   LOOP ENDED         the loop ran through
## An interrupt stops the loop at the call, as it stops any other code of
## the host: none of the last three lines follows CALLING 1.
## The long call is dftpick on a complex signal of 2048 samples at 1e7 bins
## (160 MB of result, about 4 s with AVX2), or as DFTPICK_INTERRUPT_CALL
## says: "N K", a complex signal of N samples at bins 1:K ("N K real", a
## real one); "cols N M K", dftpickcols on N x M real frames at bins 1:K;
## "pause", pause (60) instead, the host's own code, which shows what an
## interrupt does there.
## interrupt_check.m then looks at the session afterwards.
call = getenv ("DFTPICK_INTERRUPT_CALL");
with_pause = strcmp (call, "pause");
with_cols = strncmp (call, "cols", 4);
n_k = [2048 1e7];
real_signal = false;
if (with_cols)
  n_m_k = str2num (call(5:end));
  n_k = n_m_k([1 3]);
  x = sin (0.001 * (1:n_k(1))') * ones (1, n_m_k(2)) + 1e-3 * (1:n_m_k(2));
elseif (! isempty (call) && ! with_pause)
  words = strsplit (call);
  n_k = str2double (words(1:2));
  real_signal = numel (words) > 2 && strcmp (words{3}, "real");
endif
if (! with_cols)
  ## Built without a complex temporary: a long signal takes gigabytes.
  x = sin (0.001 * (1:n_k(1)));
  if (! real_signal)
    x = complex (x, 0.25 * cos (0.003 * (1:n_k(1))));
  endif
endif
xs = sin (0.001 * (1:500));
ref = dftpick (xs, 1:70000);  # more bins than one batch holds
keep = magic (3);
y = "before";
function kb = virtual_kb ()
  status = fileread ("/proc/self/status");
  kb = str2double (regexp (status, 'VmSize:\s*(\d+)', "tokens", "once"){1});
endfunction
bins = full (1:n_k(2));  # a range would be converted by the host first
size_before = virtual_kb ();
for i = 1:3
  printf ("CALLING %d\n", i);
  fflush (stdout);
  try
    if (with_pause)
      pause (60);
    elseif (with_cols)
      y = dftpickcols (x, bins);
    else
      y = dftpick (x, bins);
    endif
    printf ("RETURNED\n");
  catch err
    printf ("CAUGHT %s\n", err.identifier);
  end_try_catch
  fflush (stdout);
endfor
printf ("LOOP ENDED\n");

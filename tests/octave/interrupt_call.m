## Run by interrupt.py, which sends SIGINT to this octave-cli while the long
## call runs, then reads what this prints:
##   CALLING                 the long call starts now
##   CAUGHT <identifier>     it ended with an error (RETURNED if it did not)
##   WORKSPACE <0|1>         variables from before the call are as they were
##   AFTER <0|1>             calls after it give the same bits as before it
x = sin (0.001 * (1:2^18)) + 0.25i * cos (0.003 * (1:2^18));
xs = real (x(1:50000));
ref = dftpick (xs, 1:300);  # more bins than one batch holds
keep = magic (3);
y = "before";
printf ("CALLING\n");
fflush (stdout);
try
  y = dftpick (x, 1:150000);  # about 10 s on a recent x86-64 CPU
  printf ("RETURNED\n");
catch err
  printf ("CAUGHT %s\n", err.identifier);
end_try_catch
fflush (stdout);
printf ("WORKSPACE %d\n", isequal (keep, magic (3)) && strcmp (y, "before"));
printf ("AFTER %d\n", isequal (dftpick (xs, 1:300), ref)
                      && max (abs (dftpick ([1 2 3 4], [1 2 3]) - [10, -2+2i, -2])) < 1e-12);

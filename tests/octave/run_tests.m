## Runs the test blocks of dftpick.m (with dftpick.mex and dftpick.m on the
## path); the exit status is 1 unless every one passes.
[pass, total] = test ("dftpick", "quiet", stdout);
printf ("%d of %d tests passed\n", pass, total);
exit (double (total == 0 || pass != total));

## Runs the test blocks of a function's .m file (dftpick, or the function
## named as the script's last argument, with its module and .m file on the
## path); the exit status is 1 unless every one passes.
args = argv ();
fn = "dftpick";
if (! isempty (args) && any (strcmp (args{end}, {"dftpick", "dftpickcols"})))
  fn = args{end};
endif
[pass, total] = test (fn, "quiet", stdout);
printf ("%s: %d of %d tests passed\n", fn, pass, total);
exit (double (total == 0 || pass != total));

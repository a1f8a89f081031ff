## Typed at the prompt by interrupt.py once an interrupt has stopped
## interrupt_call.m in an interactive session. Prints:
##   WORKSPACE <0|1>    variables from before the call are as they were,
##                      and the interrupted call assigned nothing
##   FREED <0|1>        the unfinished result is gone: the process is not
##                      a result's size larger than before the call
##   AFTER <0|1>        calls after it give the same bits as before it
printf ("WORKSPACE %d\n", isequal (keep, magic (3)) && strcmp (y, "before"));
printf ("FREED %d\n", virtual_kb () - size_before < 100e3);
printf ("AFTER %d\n", isequal (dftpick (xs, 1:70000), ref)
                      && max (abs (dftpick ([1 2 3 4], [1 2 3]) - [10, -2+2i, -2])) < 1e-12);

## Calls dftpick 200000 times and checks that the process does not grow by
## more than 4 MB: a result made the interleaved way loses the storage of
## the empty array it started as (about 80 bytes a call in Octave 7.3,
## 16 MB here) unless the module frees it. Prints "no leak".
1;

function kb = resident_kb ()
  status = fileread ("/proc/self/status");
  kb = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
endfunction

x = [1 2 3];
bins = [1 2];
for i = 1:20000
  y = dftpick (x, bins);  # warm up: whatever the process keeps, it has by now
endfor
before = resident_kb ();
for i = 1:200000
  y = dftpick (x, bins);
endfor
grown = resident_kb () - before;
if (grown > 4096)
  printf ("grew by %d kB over 200000 calls\n", grown);
  exit (1);
endif
printf ("no leak (grew by %d kB over 200000 calls)\n", grown);

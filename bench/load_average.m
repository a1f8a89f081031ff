## The load average of the last 1, 5 and 15 minutes, as text, for the
## benchmark pages (bench_octave, bench_cols): each run names the load it ran
## beside.
function text = load_average ()
  text = "unknown";
  fid = fopen ("/proc/loadavg", "r");
  if (fid >= 0)
    text = strjoin (strsplit (strtrim (fgetl (fid)))(1:3), " ");
    fclose (fid);
  endif
endfunction

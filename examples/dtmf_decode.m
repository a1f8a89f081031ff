## DTMF decoder: synthesizes a keypad sequence at 8 kHz with noise and gaps
## between the keys, cuts it into frames, evaluates the eight DTMF
## frequencies of every frame in one call of dftpickcols, decides the keys
## and prints them. Given an output path ending in .png, it also draws the
## per-frame magnitudes of the eight frequencies there; without one it
## writes nothing.
##
## Run from the source root, with the directory holding the modules and
## their .m files on the path (build/default/octave/ after a CMake build), e.g.
##   octave-cli --path build/default/octave examples/dtmf_decode.m [OUT.png]
## or, from the installed package, after pkg load dftpick:
##   run (fullfile (pkg ("list", "dftpick"){1}.dir, "examples", "dtmf_decode.m"))

1;  # a script file, not a function file

function y = keypad_tone (key, n, fs)
  keys = ["123A"; "456B"; "789C"; "*0#D"];
  [row, col] = find (keys == key);
  low = [697 770 852 941];
  high = [1209 1336 1477 1633];
  t = (0:n-1) / fs;
  y = 0.5 * sin (2*pi*low(row)*t) + 0.5 * sin (2*pi*high(col)*t);
endfunction

## The key of one frame from its eight magnitudes (in the order of freqs),
## or "" when no key is present.
function key = decide (mag, frame_len)
  keys = ["123A"; "456B"; "789C"; "*0#D"];
  key = "";
  amplitude = 2 * mag / frame_len;  # of a sine filling the whole frame
  [lo, row] = max (amplitude(1:4));
  [hi, col] = max (amplitude(5:8));
  others_lo = max (amplitude(setdiff (1:4, row)));
  others_hi = max (amplitude(4 + setdiff (1:4, col)));
  ## Each group needs one clear tone: strong enough, well above the rest of
  ## its group, and the two groups within 8 dB of each other (twist).
  if (lo > 0.15 && hi > 0.15 && lo > 3 * others_lo && hi > 3 * others_hi
      && max (lo, hi) < 2.5 * min (lo, hi))
    key = keys(row, col);
  endif
endfunction

if (exist ("dftpickcols") != 3)
  error ("dtmf_decode: dftpickcols.mex is not on the path; run with octave-cli --path DIR, DIR holding dftpickcols.mex, or pkg load dftpick");
endif

fs = 8000;
sent = "5550123#*ABCD46789";
noise_rms = 0.3;  # each tone has amplitude 0.5
rand ("state", 7);
randn ("state", 7);

## Tones of 80 to 120 ms with gaps of 60 to 120 ms, and silence around them.
signal = zeros (1, round (0.1 * fs));
for key = sent
  tone = keypad_tone (key, round ((0.08 + 0.04 * rand ()) * fs), fs);
  gap = zeros (1, round ((0.06 + 0.06 * rand ()) * fs));
  signal = [signal, tone, gap];
endfor
signal = [signal, zeros(1, round (0.1 * fs))];
signal += noise_rms * randn (size (signal));

## Frames of 205 samples (25.6 ms), back to back, one per column. The DTMF
## frequencies fall between whole bins of such a frame: bin 1 + f*N/fs is
## fractional. The magnitude needs no phase correction.
freqs = [697 770 852 941 1209 1336 1477 1633];
frame_len = 205;
bins = 1 + freqs * frame_len / fs;
frames = floor (numel (signal) / frame_len);
mags = abs (dftpickcols (reshape (signal(1:frames*frame_len), frame_len, frames), bins));

## A key counts once it is seen in two frames in a row, and again only
## after a frame without it.
decoded = "";
key_frames = [];
held = "";
previous = "";
for f = 1:frames
  key = decide (mags(:, f), frame_len);
  if (! strcmp (key, held))
    held = "";
  endif
  if (! isempty (key) && strcmp (key, previous) && isempty (held))
    decoded(end+1) = key;
    key_frames(end+1) = f;
    held = key;
  endif
  previous = key;
endfor

printf ("sent:    %s\ndecoded: %s\n", sent, decoded);
printf ("%d frames of %d samples, noise rms %g\n", frames, frame_len, noise_rms);

## The picture: one row per frequency, one column per frame, the colour the
## amplitude of that frequency in that frame; the decoded keys on top.
args = argv ();
png_file = "";
if (! isempty (args) && numel (args{end}) > 4 && strcmp (args{end}(end-3:end), ".png"))
  png_file = args{end};
endif
[status, ~] = system ("command -v gnuplot");
if (isempty (png_file))
  ## No picture unless asked for: a bare run leaves no file behind.
elseif (status != 0)
  printf ("gnuplot not found: no picture\n");
else
  data_file = [tempname(), ".dat"];
  plot_file = [tempname(), ".gp"];
  amplitude = 2 * mags / frame_len;
  fid = fopen (data_file, "w");
  for f = 1:frames
    for r = 1:numel (freqs)
      fprintf (fid, "%.5f %d %.5f\n", (f - 0.5) * frame_len / fs, r, amplitude(r, f));
    endfor
    fprintf (fid, "\n");
  endfor
  fclose (fid);
  labels = "";
  for i = 1:numel (decoded)
    labels = [labels, sprintf("set label %d \"%s\" at %.4f, 8.9 center font \",11\"\n", ...
                              i, decoded(i), (key_frames(i) - 1) * frame_len / fs)];
  endfor
  ytics = strjoin (arrayfun (@(r) sprintf ("\"%d Hz\" %d", freqs(r), r), 1:numel (freqs),
                             "UniformOutput", false), ", ");
  fid = fopen (plot_file, "w");
  fprintf (fid, "set terminal pngcairo size 1000,420 font \",10\"\n");
  fprintf (fid, "set output \"%s\"\n", png_file);
  fprintf (fid, "set title \"DTMF: amplitude at the eight frequencies, frames of %d samples at 8 kHz (noise rms %g)\"\n", frame_len, noise_rms);
  fprintf (fid, "set xlabel \"time (s)\"\n");
  fprintf (fid, "set ytics (%s)\n", ytics);
  fprintf (fid, "set xrange [0:%.4f]\nset yrange [0.5:9.4]\n", frames * frame_len / fs);
  fprintf (fid, "set cbrange [0:0.6]\nset cblabel \"amplitude\"\n");
  fprintf (fid, "set palette defined (0 \"white\", 0.15 \"#c6dbef\", 0.35 \"#2171b5\", 0.6 \"#08306b\")\n");
  fprintf (fid, "%s", labels);
  fprintf (fid, "plot \"%s\" using 1:2:3 with image notitle\n", data_file);
  fclose (fid);
  status = system (sprintf ("gnuplot \"%s\"", plot_file));
  delete (data_file);
  delete (plot_file);
  if (status == 0)
    printf ("picture: %s\n", png_file);
  else
    printf ("gnuplot failed: no picture\n");
  endif
endif

if (! strcmp (decoded, sent))
  error ("dtmf_decode: decoded %s, but sent %s", decoded, sent);
endif

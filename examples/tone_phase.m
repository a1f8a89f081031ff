## Amplitude and phase of a tone that falls between two bins.
##
## For a fractional bin b, dftpick returns exp(j*w*N) times the transform
## sum, with w = 2*pi*(b-1)/N, so exp(j*w*N) = exp(j*2*pi*(b-1)) is not 1.
## Dividing it out leaves sum(x(n+1) * exp(-j*w*n)), whose angle is the
## tone's phase at sample 0.
##
## Run from the source root, with the directory holding dftpick.mex and
## dftpick.m on the path (build/default/octave/ after a CMake build), e.g.
##   octave-cli --path build/default/octave examples/tone_phase.m
## or, from the installed package, after pkg load dftpick:
##   run (fullfile (pkg ("list", "dftpick"){1}.dir, "examples", "tone_phase.m"))

if (exist ("dftpick") != 3)
  error ("tone_phase: dftpick.mex is not on the path; run with octave-cli --path DIR, DIR holding dftpick.mex, or pkg load dftpick");
endif

fs = 1000;           # Hz
n_samples = 200;
f0 = 61.85;          # Hz: bin 1 + f0*N/fs = 13.37
amp = 0.8;
phase = 0.6;         # rad, at sample 0

n = 0:n_samples-1;
b = 1 + f0 * n_samples / fs;
factor = exp (2i*pi*(b - 1));  # exp(j*w*N)

## A complex tone: the corrected sum is exactly N*amp*exp(j*phase).
x = amp * exp (1i * (2*pi*f0*n/fs + phase));
y = dftpick (x, b);
plain = y / factor;
printf ("bin %.2f (%.2f Hz), N = %d\n\n", b, f0, n_samples);
printf ("complex tone, amplitude %.2f, phase %.2f rad\n", amp, phase);
printf ("  as returned:      amplitude %.12f  phase %+.12f rad\n",
        abs (y) / n_samples, angle (y));
printf ("  exp(j*w*N):       amplitude 1               phase %+.12f rad\n", angle (factor));
printf ("  factor removed:   amplitude %.12f  phase %+.12f rad\n",
        abs (plain) / n_samples, angle (plain));
complex_errors = [abs(plain)/n_samples - amp, angle(plain) - phase];

## A real cosine: half its amplitude is at -f0, which leaks into bin b; a
## Hann window keeps that leak small. The window's sum scales the amplitude.
window = 0.5 - 0.5 * cos (2*pi*n/n_samples);
x = amp * cos (2*pi*f0*n/fs + phase) .* window;
plain = dftpick (x, b) / factor;
printf ("\nreal cosine, Hann window\n");
printf ("  factor removed:   amplitude %.12f  phase %+.12f rad\n",
        2 * abs (plain) / sum (window), angle (plain));
cosine_errors = [2*abs(plain)/sum(window) - amp, angle(plain) - phase];

if (any (abs (complex_errors) > 1e-12) || any (abs (cosine_errors) > 1e-4))
  error ("tone_phase: amplitude or phase off by more than expected");
endif

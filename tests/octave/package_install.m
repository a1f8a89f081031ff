## Installs the package TARBALL into SCRATCH with pkg install, loads it and
## checks that the installed module is the one called, that its help and
## its tests are found, one call, and that it uninstalls cleanly.
## usage: octave-cli package_install.m TARBALL SCRATCH VERSION
args = argv ();
[tarball, scratch, version] = deal (args{end-2:end});

## Every list and folder pkg writes is in SCRATCH, and each action is
## -local: run as root, pkg would otherwise act on the whole system's.
prefix = fullfile (scratch, "prefix");
pkg ("prefix", prefix, prefix);
pkg ("local_list", fullfile (scratch, "octave_packages"));
pkg ("global_list", fullfile (scratch, "global_packages"));
pkg ("install", "-local", tarball);

installed = pkg ("list");
assert (numel (installed), 1);
assert (installed{1}.name, "dftpick");
assert (installed{1}.version, version);

pkg ("load", "dftpick");
module = which ("dftpick");
printf ("module: %s\n", module);
assert (strncmp (module, prefix, numel (prefix)));
assert (regexp (module, '\.mex$', "once") > 0);
## pkg keeps compiled files in an architecture folder; the help file must
## be there too, beside the module.
assert (exist (fullfile (fileparts (module), "dftpick.m"), "file") == 2);

text = evalc ("help dftpick");
assert (! isempty (strfind (text, "The complex discrete Fourier transform of the signal X")),
        "help dftpick does not show the help text:\n%s", text);
assert (isempty (strfind (text, "not documented")));

[pass, total] = test ("dftpick", "quiet", stdout);
printf ("test dftpick: %d of %d passed\n", pass, total);
assert (total > 0 && pass == total);

assert (dftpick ([1 2 3 4], [1 2 3]), [10, -2+2i, -2], 1e-12);

pkg ("unload", "dftpick");
pkg ("uninstall", "-local", "dftpick");
assert (isempty (pkg ("list")));
assert (isempty (glob (fullfile (prefix, "dftpick-*"))));
printf ("installed, helped, tested, called and uninstalled dftpick %s\n", version);

## Installs the package TARBALL into SCRATCH with pkg install, as a user
## (-local) and for everyone (-global), and each time loads it and checks
## what its user sees: the installed module is the one called, its help,
## lookfor, doc, news and metadata, its tests and one call; then uninstalls
## it the same way and checks that nothing is left. The package lists of
## the system and of the user are never touched.
## usage: octave-cli package_install.m TARBALL SCRATCH VERSION
args = argv ();
[tarball, scratch, version] = deal (args{end-2:end});

## Every list and folder pkg writes is in SCRATCH: run as root, pkg would
## otherwise act on the whole system's.
function s = file_state (f)
  [st, err] = stat (f);
  if (err)
    s = "absent";
  else
    s = {st.mtime, st.size, fileread(f)};
  endif
endfunction
system_lists = {pkg("global_list"), pkg("local_list")};
system_state = cellfun (@file_state, system_lists, "UniformOutput", false);
prefix = fullfile (scratch, "prefix");
pkg ("prefix", prefix, prefix);
pkg ("local_list", fullfile (scratch, "local_packages"));
pkg ("global_list", fullfile (scratch, "global_packages"));

## doc runs the info program on the manual beside the function; a stand-in
## for it records what it was asked (the real one needs a terminal).
info_args = fullfile (scratch, "info-args");
info_stub = fullfile (scratch, "info-stub");
fid = fopen (info_stub, "w");
fprintf (fid, "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n", info_args);
fclose (fid);
assert (system (sprintf ("chmod 755 '%s'", info_stub)), 0);
info_program (info_stub);

## An installed example, run as the help of dftpick says, in a workspace of
## its own; what it printed.
function shown = run_example (name)
  examples = fullfile (pkg ("list", "dftpick"){1}.dir, "examples");
  shown = evalc (sprintf ('run ("%s")', fullfile (examples, name)));
endfunction

function check_installed (prefix, version, info_args)
  installed = pkg ("list");
  assert (numel (installed), 1);
  d = installed{1};
  assert (d.name, "dftpick");
  assert (d.version, version);
  assert (isempty (strfind (d.title, "\n")));
  assert (isempty (strfind (d.description, "  ")), "doubled space in: %s", d.description);

  ## The index names each function once, under a category.
  desc = pkg ("describe", "-verbose", "dftpick");
  provides = desc{1}.provides;
  assert (numel (provides), 1);
  assert (! isempty (provides{1}.category));
  assert (provides{1}.functions, {"dftpick", "dftpickcols"});

  pkg ("load", "dftpick");
  module = which ("dftpick");
  printf ("module: %s\n", module);
  assert (strncmp (module, prefix, numel (prefix)));
  assert (regexp (module, '\.mex$', "once") > 0);
  ## pkg keeps compiled files in an architecture folder; the help file must
  ## be there, beside the module, and only there.
  assert (exist (fullfile (fileparts (module), "dftpick.m"), "file") == 2);
  assert (numel (glob (fullfile (d.dir, "**", "dftpick.m"))) + ...
          numel (glob (fullfile (d.dir, "dftpick.m"))), 1);

  ## Texinfo help, rendered, with a first sentence that stands alone, and
  ## no pointer to a file or section the package lacks.
  first = "Return the discrete Fourier transform of X at the listed BINS only.";
  assert (get_first_help_sentence ("dftpick"), first);
  text = evalc ("help dftpick");
  assert (! isempty (strfind (text, "-- Y = dftpick (X, BINS)")), "help:\n%s", text);
  assert (! isempty (strfind (text, first)));
  assert (! isempty (strfind (text, "See also: dftpickcols, fft")));
  own = text(strfind (text, "-- Y = dftpick")(1):strfind (text, "See also: dftpickcols")(1));
  assert (isempty (regexp (own, '@[a-z]|texinfo|docs/|scripts/|\.md\>|README|[Ss]ection', "once")),
          "help dftpick:\n%s", own);
  assert (isempty (strfind (text, "not documented")));
  [names, sentences] = lookfor ("listed BINS");
  assert (sum (strcmp (names, "dftpick")), 1);
  assert (sentences{strcmp (names, "dftpick")}, first);

  ## doc searches the manual beside the module for dftpick, whose index
  ## leads to the node with the help text.
  [~] = unlink (info_args);  # from the install before, if any
  doc ("dftpick");
  asked = strsplit (strtrim (fileread (info_args)), "\n");
  manual = fullfile (fileparts (module), "doc.info");
  assert (asked, {"--file", manual, "--directory", fileparts(module), "--index-search", "dftpick"});
  info = fileread (manual);
  index = info(strfind (info, "Node: Index,")(1):end);
  assert (! isempty (regexp (index, '\n\* dftpick( <1>)?: +dftpick\.', "once")));
  node = info(strfind (info, "Node: dftpick,")(1):strfind (info, "Node: Index,")(1));
  assert (! isempty (strfind (node, first)));

  text = evalc ("news dftpick");
  assert (strncmp (text, ["dftpick " version], numel (version) + 8), "news dftpick:\n%s", text);

  [pass, total] = test ("dftpick", "quiet", stdout);
  printf ("test dftpick: %d of %d passed\n", pass, total);
  assert (total > 0 && pass == total);

  ## The second function: beside the first, its own help, manual node,
  ## tests and demos; the examples travel in the package, off the path.
  cols = which ("dftpickcols");
  assert (fileparts (cols), fileparts (module));
  assert (exist (fullfile (fileparts (cols), "dftpickcols.m"), "file") == 2);
  text = evalc ("help dftpickcols");
  assert (! isempty (strfind (text, "-- Y = dftpickcols (X, BINS)")), "help:\n%s", text);
  assert (! isempty (strfind (text, "See also: dftpick, fft")));
  own = text(strfind (text, "-- Y = dftpickcols")(1):strfind (text, "See also: dftpick")(1));
  assert (isempty (regexp (own, '@[a-z]|texinfo|docs/|scripts/|\.md\>|README|[Ss]ection', "once")),
          "help dftpickcols:\n%s", own);
  assert (! isempty (strfind (info, "Node: dftpickcols,")));
  [pass, total] = test ("dftpickcols", "quiet", stdout);
  printf ("test dftpickcols: %d of %d passed\n", pass, total);
  assert (total > 0 && pass == total);
  assert (numel (glob (fullfile (d.dir, "examples", "dtmf_decode.m"))), 1);
  assert (exist ("dtmf_decode"), 0);
  ## Where the help says they are, the examples run on the loaded package.
  shown = run_example ("dtmf_decode.m");
  assert (! isempty (regexp (shown, 'decoded: 5550123#\*ABCD46789', "once")), "dtmf_decode:\n%s", shown);
  run_example ("tone_phase.m");
  shown = evalc ("demo dftpickcols 1");
  assert (! isempty (regexp (shown, 'decoded = 2580\*#', "once")), "demo:\n%s", shown);

  assert (dftpick ([1 2 3 4], [1 2 3]), [10, -2+2i, -2], 1e-12);
  assert (dftpickcols ([1 2; 3 4; 5 6; 7 8], [1 2]), [16 20; -4+4i -4+4i], 1e-12);
  ## Built with DFTPICK_PORTABLE_SINES=1 in pkg install's environment, the
  ## module's own sines: for one sample of 1, bin 58.71875 gives the
  ## correctly rounded cos and sin of its angle, where glibc 2.36's cos is
  ## one ulp off.
  if (strcmp (getenv ("DFTPICK_PORTABLE_SINES"), "1"))
    y = dftpick (1, 58.71875);
    assert (num2hex (real (y)), "bfc8f8b83c69a825");
    assert (num2hex (imag (y)), "bfef6297cff75c95");
    ## dftpickcols' coefficients, computed once per call, are the same.
    y = dftpickcols (1, 58.71875);
    assert (num2hex (real (y)), "bfc8f8b83c69a825");
    assert (num2hex (imag (y)), "bfef6297cff75c95");
  endif
  pkg ("unload", "dftpick");
endfunction

## Installed and uninstalled with the same flag: each has its own list, and
## an uninstall with the other flag would leave an entry behind.
for where = {"-local", "-global"}
  printf ("pkg install %s\n", where{1});
  pkg ("install", where{1}, tarball);
  check_installed (prefix, version, info_args);
  pkg ("uninstall", where{1}, "dftpick");
  assert (isempty (pkg ("list")));
  assert (isempty (glob (fullfile (prefix, "dftpick-*"))));
endfor

for i = 1:numel (system_lists)
  assert (isequal (file_state (system_lists{i}), system_state{i}), "%s changed", system_lists{i});
endfor
printf ("installed, helped, tested, called and uninstalled dftpick %s\n", version);

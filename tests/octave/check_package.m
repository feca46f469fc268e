function status = check_package (testdir, builddir)
  % The Octave package round trip: builds the archive with package/make_package.sh, installs
  % it with pkg into a temporary prefix (pkg's prefix and package lists all point into a
  % temporary folder, so nothing outside it is touched), loads it, calls every module once,
  % runs every Octave test file against the installed modules (help texts included), and
  % uninstalls it again.  crosshost_cases.m is taken from BUILDDIR.  Returns 0 when all passed.
  root = fileparts (fileparts (testdir));
  names = {'conechol', 'lornegroot', 'lorwmul', 'lordirv', 'snodepattern', 'ddsum'};
  tmp = tempname ();
  mkdir (tmp);
  status = 1;
  unwind_protect
    [st, out] = system (sprintf ('bash "%s" "%s"', fullfile (root, 'package', 'make_package.sh'), tmp));
    assert (st == 0, 'make_package.sh failed:\n%s', out);
    lines = strsplit (strtrim (out), "\n");
    archive = lines{end};
    assert (exist (archive, 'file') == 2, 'no archive %s', archive);
    printf ('== built %s\n', archive);

    prefix = fullfile (tmp, 'prefix');
    pkg ('prefix', prefix, prefix);
    pkg ('local_list', fullfile (tmp, 'local_list'));
    pkg ('global_list', fullfile (tmp, 'global_list'));
    pkg ('install', archive);
    pkg ('load', 'conekernels');
    installed = pkg ('list', 'conekernels');
    assert (numel (installed) == 1 && installed{1}.loaded, 'conekernels is not installed and loaded');
    for name = names
      where = which (name{1});
      assert (strncmp (where, prefix, numel (prefix)) && strcmp (where(end-3:end), '.mex'), ...
              '%s resolves to %s, not to the installed module', name{1}, where);
    end
    printf ('== installed into %s and loaded\n', prefix);
    check_package_files (installed{1}, names);
    check_built_code (fileparts (which ('conechol')));
    call_each_module ();

    % The test files look for CONEKERNELS_BUILD/crosshost_cases.m and put BUILDDIR/octave on
    % the path: an empty folder here, so that only the installed modules answer.
    mkdir (fullfile (tmp, 'octave'));
    cases = fullfile (builddir, 'crosshost_cases.m');
    if (exist (cases, 'file'))
      copyfile (cases, tmp);
    end
    % The function files' own tests run below, through pkg test.
    printf ('== the Octave tests against the installed package\n');
    if (runtests_octave (testdir, tmp, false, true) != 0)
      return;
    end

    % pkg test writes its log (fntests.log) into the current folder: the temporary one.
    here = pwd ();
    cd (tmp);
    unwind_protect
      check_pkg_commands (names);
    unwind_protect_cleanup
      cd (here);
    end_unwind_protect

    pkg ('unload', 'conekernels');
    pkg ('uninstall', 'conekernels');
    assert (isempty (pkg ('list', 'conekernels')), 'conekernels is still listed after uninstall');
    assert (isempty (which ('conechol')), 'conechol is still found after uninstall');
    assert (isempty (glob (fullfile (prefix, 'conekernels*'))), 'the package folder survived uninstall');
    printf ('== uninstalled\n');
    status = 0;
  unwind_protect_cleanup
    confirm_recursive_rmdir (false, 'local');
    rmdir (tmp, 's');
  end_unwind_protect
end

function check_package_files (desc, names)
  % Each function file once, beside its module; nothing else with a .m in the package.
  top = dir (fullfile (desc.dir, '*.m'));
  assert (isempty (top), 'the package folder holds %s', strjoin ({top.name}, ', '));
  for name = names
    where = which (name{1});
    assert (exist (strrep (where, '.mex', '.m'), 'file') == 2, 'no %s.m beside %s', name{1}, where);
  end
  found = lookfor ('Lorentz');
  assert (numel (found) == numel (unique (found)), 'lookfor Lorentz lists %s', strjoin (found, ', '));
  assert (all (ismember ({'conechol', 'lornegroot', 'lorwmul', 'lordirv'}, found)), ...
          'lookfor Lorentz lists %s', strjoin (found, ', '));
  printf ('== one function file per module, beside it; lookfor lists each once\n');
end

function check_pkg_commands (names)
  % What users of other packages run: describe, the package's tests (each module's through
  % test NAME), a module's demo, news and citation.
  text = evalc ('pkg describe -verbose conekernels');
  for what = {'Package name:', 'conekernels', 'Depends', 'octave', 'snodepattern'}
    assert (! isempty (strfind (text, what{1})), 'pkg describe printed no "%s":\n%s', what{1}, text);
  end
  text = evalc ('pkg test conekernels');
  summary = regexp (text, 'PASS\s+(\d+)\s+FAIL\s+(\d+)', 'tokens', 'once');
  assert (! isempty (summary), 'pkg test printed no summary:\n%s', text);
  assert (str2double (summary{2}) == 0 && str2double (summary{1}) > 100, ...
          'pkg test conekernels: %s passed, %s failed:\n%s', summary{1}, summary{2}, text);
  untested = regexp (text, '(\d+) \(of (\d+)\) \.m files have no tests', 'tokens', 'once');
  assert (! isempty (untested) && strcmp (untested{1}, '0') && strcmp (untested{2}, '6'), ...
          'pkg test: not one tested function file per module:\n%s', text);
  printf ('== pkg test conekernels: %s passed, 0 failed\n', summary{1});
  % pkg test ran each module's tests through test NAME; demo NAME for each.
  for name = names
    text = evalc (sprintf ('demo %s', name{1}));
    assert (numel (text) > 0, 'demo %s printed nothing', name{1});
  end
  printf ('== demo NAME for every module\n');
  text = evalc ('news conekernels');
  assert (! isempty (strfind (text, 'conekernels 1.0.0')), 'news conekernels:\n%s', text);
  text = evalc ('citation conekernels');
  assert (! isempty (strfind (text, 'To cite the conekernels package')), 'citation conekernels:\n%s', text);
  printf ('== pkg describe, news and citation\n');
end

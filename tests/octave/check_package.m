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
    check_built_code (fileparts (which ('conechol')));
    call_each_module ();

    % The test files look for CONEKERNELS_BUILD/crosshost_cases.m and put BUILDDIR/octave on
    % the path: an empty folder here, so that only the installed modules answer.
    mkdir (fullfile (tmp, 'octave'));
    cases = fullfile (builddir, 'crosshost_cases.m');
    if (exist (cases, 'file'))
      copyfile (cases, tmp);
    end
    printf ('== the Octave tests against the installed package\n');
    if (runtests_octave (testdir, tmp) != 0)
      return;
    end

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

function status = check_make_modules (testdir, builddir)
  % Builds the six modules with make_modules into a fresh folder, calls each once on a case
  % with a known answer, then runs every Octave test file against that folder instead of the
  % CMake build (crosshost_cases.m is taken from BUILDDIR).  A compile that fails must name
  % its module.  Returns 0 when everything passed.
  root = fileparts (fileparts (testdir));
  addpath (root);
  tmp = tempname ();
  out = fullfile (tmp, 'octave');
  status = 1;
  unwind_protect
    make_modules (out);
    for name = {'conechol', 'lornegroot', 'lorwmul', 'lordirv', 'snodepattern', 'ddsum'}
      assert (which (name{1}), fullfile (out, [name{1} '.mex']));
      assert (exist (fullfile (out, [name{1} '.m']), 'file') == 2, [name{1} '.m not copied']);
    end
    assert (exist (fullfile (out, 'Contents.m'), 'file') == 2, 'Contents.m not copied');
    check_built_code (out);
    call_each_module ();
    cases = fullfile (builddir, 'crosshost_cases.m');
    if (exist (cases, 'file'))
      copyfile (cases, tmp);
    end
    printf ('== the Octave tests against the modules make_modules built\n');
    if (runtests_octave (testdir, tmp, true, true) != 0)
      return;
    end
    compile_failure_names_module (fullfile (tmp, 'broken'));
    status = 0;
  unwind_protect_cleanup
    rmpath (out);
    confirm_recursive_rmdir (false, 'local');
    if (exist (tmp, 'dir'))
      rmdir (tmp, 's');
    end
  end_unwind_protect
end

function compile_failure_names_module (out)
  printf ('== a compile that fails (the compiler error below is expected)\n');
  old = getenv ('CXXFLAGS');
  setenv ('CXXFLAGS', '-fno-such-option-anywhere');
  % mkoctfile leaves its empty object file behind when a compile fails: keep it in OUT's
  % folder, which the caller removes.
  oldtmp = getenv ('TMPDIR');
  setenv ('TMPDIR', fileparts (out));
  unwind_protect
    try
      make_modules (out, 'lorwmul');
      error ('make_modules built with a bad compiler option');
    catch err
      assert (err.identifier, 'make_modules:compileFailed');
      assert (! isempty (strfind (err.message, 'building lorwmul failed')), err.message);
    end
  unwind_protect_cleanup
    restore_env ('CXXFLAGS', old);
    restore_env ('TMPDIR', oldtmp);
  end_unwind_protect
end

function restore_env (name, value)
  if (isempty (value))
    unsetenv (name);
  else
    setenv (name, value);
  end
end

function status = runtests_octave (testdir, builddir, function_files, route)
  % Run the test blocks of each module's installed function file (NAME.m beside NAME.mex,
  % wherever the path finds the module: BUILDDIR/octave, make_modules' folder or the package)
  % and of every *_tests.m file in TESTDIR, against the modules in BUILDDIR/octave, and print
  % one line per file and the total; with FUNCTION_FILES false, the *_tests.m files alone.
  % With ROUTE true, for the modules a user's build route made (make_modules', the
  % package's): without make_modules_tests (make_modules' plans) and lazy_values_tests (the
  % order of each module's host calls), which depend on the sources alone and run against
  % the CMake build.  Returns 0 when all passed.
  addpath (fullfile (builddir, 'octave'));
  addpath (testdir);
  setenv ('CONEKERNELS_BUILD', builddir);
  names = {'conechol', 'lornegroot', 'lorwmul', 'lordirv', 'snodepattern', 'ddsum'};
  if (nargin > 2 && ! function_files)
    names = {};
  end
  files = dir (fullfile (testdir, '*_tests.m'));
  for i = 1:numel (files)
    [~, name] = fileparts (files(i).name);
    if (nargin < 4 || ! route || ! any (strcmp (name, {'make_modules_tests', 'lazy_values_tests'})))
      names{end+1} = name;
    end
  end
  npass = 0;
  ntotal = 0;
  for i = 1:numel (names)
    [n, nmax] = test (names{i}, 'quiet', stdout);
    printf ('%-28s %3d of %3d passed\n', names{i}, n, nmax);
    % A file without test blocks gives nmax = -1 or 0: count it as a failure.
    npass += max (n, 0);
    ntotal += max (nmax, 1);
  end
  printf ('%d passed, %d failed\n', npass, ntotal - npass);
  status = double (npass != ntotal || ntotal == 0);
end

function status = runtests_octave (testdir, builddir, function_files)
  % Run the test blocks of each module's installed function file (NAME.m beside NAME.mex,
  % wherever the path finds the module: BUILDDIR/octave, make_modules' folder or the package)
  % and of every *_tests.m file in TESTDIR, against the modules in BUILDDIR/octave, and print
  % one line per file and the total; with FUNCTION_FILES false, the *_tests.m files alone.
  % Returns 0 when all passed.
  addpath (fullfile (builddir, 'octave'));
  addpath (testdir);
  setenv ('CONEKERNELS_BUILD', builddir);
  names = {'conechol', 'lornegroot', 'lorwmul', 'lordirv', 'snodepattern', 'ddsum'};
  if (nargin > 2 && ! function_files)
    names = {};
  end
  files = dir (fullfile (testdir, '*_tests.m'));
  for i = 1:numel (files)
    [~, names{end+1}] = fileparts (files(i).name);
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

function status = runtests_octave (testdir, builddir)
  % Run the test blocks of every *_tests.m file in TESTDIR against the modules in
  % BUILDDIR/octave and print one line per file and the total.  Returns 0 when all passed.
  addpath (fullfile (builddir, 'octave'));
  addpath (testdir);
  setenv ('CONEKERNELS_BUILD', builddir);
  files = dir (fullfile (testdir, '*_tests.m'));
  npass = 0;
  ntotal = 0;
  for i = 1:numel (files)
    [~, name] = fileparts (files(i).name);
    [n, nmax] = test (name, 'quiet', stdout);
    printf ('%-28s %3d of %3d passed\n', name, n, nmax);
    npass += n;
    ntotal += nmax;
  end
  printf ('%d passed, %d failed\n', npass, ntotal - npass);
  status = double (npass != ntotal || ntotal == 0);
end

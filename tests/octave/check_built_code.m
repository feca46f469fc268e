function check_built_code (folder)
  % The modules that a build route wrote into FOLDER hold no fused multiply-add
  % (scripts/check_nofma.sh) and, on x86-64, carry their AVX-512 bodies: the target regions
  % took effect with the compiler that built them (CXX, when set).  Each is under 2 MB and
  % carries no debug information (Octave's default -g is left out: conechol.mex would be
  % 6 MB), and none needs an OpenMP runtime (mkoctfile's -fopenmp is left out: with Clang it
  % needs LLVM's libomp).
  root = fileparts (fileparts (fileparts (mfilename ('fullpath'))));
  [st, out] = system (sprintf ('bash "%s" "%s"', fullfile (root, 'scripts', 'check_nofma.sh'), folder));
  assert (st == 0, 'check_nofma.sh on %s:\n%s', folder, out);
  for name = {'conechol', 'lornegroot', 'lorwmul', 'lordirv', 'snodepattern', 'ddsum'}
    mexfile = fullfile (folder, [name{1} '.mex']);
    [st, sections] = system (sprintf ('objdump -h "%s"', mexfile));
    assert (st == 0 && isempty (strfind (sections, '.debug_info')), '%s carries debug information', mexfile);
    info = dir (mexfile);
    assert (info.bytes < 2e6, '%s is %.1f MB', mexfile, info.bytes / 1e6);
    [st, dynamic] = system (sprintf ('objdump -p "%s"', mexfile));
    needed = regexp (dynamic, 'NEEDED\s+(\S+)', 'tokens');
    needed = [needed{:}];
    assert (st == 0 && ! any (strncmp (needed, 'libgomp', 7) | strncmp (needed, 'libomp', 6)), ...
            '%s needs an OpenMP runtime: %s', mexfile, strjoin (needed, ', '));
  end
  [~, arch] = system ('uname -m');
  if (strcmp (strtrim (arch), 'x86_64'))
    for name = {'conechol', 'lornegroot', 'lorwmul', 'lordirv', 'ddsum'}
      mexfile = fullfile (folder, [name{1} '.mex']);
      [st, out] = system (sprintf ('objdump -d "%s" | grep -c zmm', mexfile));
      assert (st == 0 && str2double (out) > 0, '%s holds no AVX-512 code', mexfile);
    end
  end
  cxx = getenv ('CXX');
  if (isempty (cxx))
    cxx = 'the default compiler';
  end
  printf ('== %s: no fused multiply-add, AVX-512 bodies present, no debug information, no OpenMP (built with %s)\n', folder, cxx);
end

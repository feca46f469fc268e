function check_built_code (folder)
  % The modules that a build route wrote into FOLDER hold no fused multiply-add
  % (scripts/check_nofma.sh) and, on x86-64, carry their AVX-512 bodies: the target regions
  % took effect with the compiler that built them (CXX, when set).
  root = fileparts (fileparts (fileparts (mfilename ('fullpath'))));
  [st, out] = system (sprintf ('bash "%s" "%s"', fullfile (root, 'scripts', 'check_nofma.sh'), folder));
  assert (st == 0, 'check_nofma.sh on %s:\n%s', folder, out);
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
  printf ('== %s: no fused multiply-add, AVX-512 bodies present (built with %s)\n', folder, cxx);
end

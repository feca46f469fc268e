% make_modules without compiling: its source lists against the CMake build's, the commands it
% would run, and the messages that stop it before anything is compiled.  The full build into a
% fresh folder is check_make_modules.m (its own ctest entry).

%!function root = project_root ()
%!  here = file_in_loadpath ('make_modules_tests.m');
%!  if (isempty (here))
%!    here = which ('make_modules');
%!    root = fileparts (here);
%!  else
%!    root = fileparts (fileparts (fileparts (here)));
%!  end
%!  assert (exist (fullfile (root, 'make_modules.m'), 'file') == 2, ...
%!          'cannot find the project: put tests/octave or the project folder on the path');
%!  addpath (root);
%!endfunction

%!function lists = cmake_sources (root)
%!  % MODULE_SOURCES_<name> of CMakeLists.txt, as paths relative to the project folder.
%!  text = fileread (fullfile (root, 'CMakeLists.txt'));
%!  text = strrep (strrep (strrep (text, '${SIMD}', 'lib/simd'), '${LIB}', 'lib'), '${MEXDIR}', 'mex');
%!  lists = struct ();
%!  for t = regexp (text, 'set\(MODULE_SOURCES_(\w+)\s+([^)]*)\)', 'tokens')
%!    lists.(t{1}{1}) = strsplit (strtrim (t{1}{2}));
%!  end
%!  names = regexp (text, 'set\(MODULES\s+([^)]*)\)', 'tokens', 'once');
%!  assert (sort (fieldnames (lists)), sort (strsplit (strtrim (names{1})))');
%!endfunction

%!function with_env (vars, f)
%!  % Runs f with the environment variables vars = {name, value, ...} set, then restores them.
%!  old = cell (size (vars));
%!  for i = 1:2:numel (vars)
%!    old{i} = getenv (vars{i});
%!    setenv (vars{i}, vars{i+1});
%!  end
%!  unwind_protect
%!    f ();
%!  unwind_protect_cleanup
%!    for i = 1:2:numel (vars)
%!      if (isempty (old{i}))
%!        unsetenv (vars{i});
%!      else
%!        setenv (vars{i}, old{i});
%!      end
%!    end
%!  end_unwind_protect
%!endfunction

%!test
%! % Each module links what CMake links: its gateway, the version text and the same library.
%! root = project_root ();
%! lists = cmake_sources (root);
%! plan = make_modules (tempname (), '-n');
%! assert (sort ({plan.name}), sort (fieldnames (lists))');
%! for p = plan
%!   own = {fullfile('mex', [p.name '.cpp']), fullfile('host', 'mexversion.cpp')};
%!   assert (p.sources(1), own(1));
%!   assert (p.sources(end), own(2));
%!   assert (sort (p.sources(2:end-1)), sort (lists.(p.name)), p.name);
%! end

%!test
%! % The commands: the project's lib/ and mex/ headers but not the embedded host's mex.h, no
%! % fused multiply-add, every file present, one output per module in the chosen folder, and a
%! % dry run touches nothing.
%! root = project_root ();
%! out = tempname ();
%! plan = make_modules (out, 'ddsum', 'conechol', '-n');
%! assert ({plan.name}, {'ddsum', 'conechol'});
%! assert (! exist (out, 'dir'));
%! for p = plan
%!   incs = p.args(strncmp (p.args, '-I', 2));
%!   assert (incs, {['-I' fullfile(root, 'lib')], ['-I' fullfile(root, 'mex')]});
%!   contract = regexp (p.cxxflags, '-ffp-contract=(\w+)', 'tokens');
%!   assert (contract{end}, {'off'});
%!   o = find (strcmp (p.args, '-o'));
%!   assert (p.args{o+1}, fullfile (out, [p.name '.mex']));
%!   files = p.args(o+2:end);
%!   assert (files, cellfun (@(f) fullfile (root, f), p.sources, 'UniformOutput', false));
%!   assert (all (cellfun (@(f) exist (f, 'file') == 2, files)));
%! end

%!test
%! % What stops the build before any compiler runs, each with its own identifier.
%! out = tempname ();
%! cases = {{'CXX', fullfile(tempname(), 'c++')}, 'make_modules:noCompiler';
%!          {'CXX', 'echo'},                      'make_modules:unknownCompiler';
%!          {'CXXFLAGS', '-O2 -ffast-math'},      'make_modules:unsafeFlags';
%!          {'CXXFLAGS', '-Ofast'},               'make_modules:unsafeFlags'};
%! project_root ();
%! for i = 1:rows (cases)
%!   id = '';
%!   try
%!     with_env (cases{i,1}, @() make_modules (out, '-n'));
%!   catch err
%!     id = err.identifier;
%!   end
%!   assert (id, cases{i,2}, sprintf ('%s=%s', cases{i,1}{:}));
%! end
%! assert (! exist (out, 'dir'));

%!test
%! project_root ();
%! calls = {@() make_modules(tempname(), 'lornegroots', '-n'), 'no module named lornegroots';
%!          @() make_modules(3),                                'output folder';
%!          @() make_modules(tempname(), 5),                    'module names'};
%! for i = 1:rows (calls)
%!   try
%!     calls{i,1} ();
%!     error ('call %d did not fail', i);
%!   catch err
%!     assert (err.identifier, 'make_modules:badArgument');
%!     assert (! isempty (strfind (err.message, calls{i,2})), err.message);
%!   end
%! end

%!function h = matlab_host (arch, name, shortname)
%!  % A MATLAB installation as make_modules' '-host' takes it: computer('arch') and the
%!  % fields of mex.getCompilerConfigurations('C++', 'Selected') it reads.
%!  if (nargin < 2)
%!    h = struct ('arch', arch, 'compiler', []);
%!  else
%!    h = struct ('arch', arch, 'compiler', struct ('Name', name, 'ShortName', shortname));
%!  end
%!endfunction

%!test
%! % MATLAB's plans: mex's own CXXFLAGS extended with contraction off, the large-array index
%! % types, mex naming each file with its platform's extension; Windows with MinGW-w64.
%! root = project_root ();
%! out = tempname ();
%! hosts = {matlab_host('win64', 'MinGW64 Compiler (C++)', 'mingw64-g++'), 'mexw64';
%!          matlab_host('glnxa64', 'g++', 'g++'), 'mexa64';
%!          matlab_host('maca64', 'Xcode Clang++', 'Clang++'), 'mexmaca64'};
%! for i = 1:rows (hosts)
%!   plan = make_modules (out, 'ddsum', 'snodepattern', '-n', '-host', hosts{i,1});
%!   assert ({plan.name}, {'ddsum', 'snodepattern'});
%!   for p = plan
%!     assert (p.args(1), {'-largeArrayDims'});
%!     flags = p.args(strncmp (p.args, 'CXXFLAGS=', 9));
%!     assert (numel (flags), 1);
%!     assert (strncmp (flags{1}, 'CXXFLAGS=$CXXFLAGS ', 19), flags{1});
%!     contract = regexp (flags{1}, '-ffp-contract=(\w+)', 'tokens');
%!     assert (contract{end}, {'off'});
%!     assert (p.args(find (strcmp (p.args, '-outdir')) + 1), {out});
%!     o = find (strcmp (p.args, '-output'));
%!     assert (p.args(o+1), {p.name});
%!     assert (p.args(o+2:end), cellfun (@(f) fullfile (root, f), p.sources, 'UniformOutput', false));
%!     assert (p.output, fullfile (out, [p.name '.' hosts{i,2}]));
%!   end
%! end
%! shown = evalc ('make_modules (out, ''ddsum'', ''-n'', ''-host'', hosts{1,1})');
%! assert (! isempty (strfind (shown, 'one .mexw64 file per module')), shown);
%! assert (! isempty (regexp (shown, ['mex -largeArrayDims ''CXXFLAGS=\$CXXFLAGS [^'']*' ...
%!                                    '-ffp-contract=off[^'']*'' .* -output ddsum '], 'once')), shown);
%! assert (! exist (out, 'dir'));

%!test
%! % What MATLAB's plan refuses: Microsoft's (or any other) compiler on Windows, with MinGW-w64
%! % named as the way; no compiler; a compiler make_modules does not know elsewhere; a
%! % platform it does not build for; '-host' outside a dry run.
%! project_root ();
%! cases = {matlab_host('win64', 'Microsoft Visual C++ 2022', 'MSVCPP170'), 'make_modules:unknownCompiler', 'MinGW-w64';
%!          matlab_host('win64', 'Intel oneAPI 2023 for C++', 'INTELCPP23'), 'make_modules:unknownCompiler', 'MinGW-w64';
%!          matlab_host('win64'),                                             'make_modules:noCompiler',      'MinGW-w64';
%!          matlab_host('glnxa64'),                                           'make_modules:noCompiler',      'GCC on Linux';
%!          matlab_host('glnxa64', 'Intel oneAPI 2023 for C++', 'INTELCPP23'), 'make_modules:unknownCompiler', 'neither GCC nor Clang';
%!          matlab_host('win32', 'MinGW64 Compiler (C++)', 'mingw64-g++'),     'make_modules:unknownPlatform', 'win64'};
%! for i = 1:rows (cases)
%!   id = ''; msg = '';
%!   try
%!     make_modules (tempname (), '-n', '-host', cases{i,1});
%!   catch err
%!     id = err.identifier; msg = err.message;
%!   end
%!   assert (id, cases{i,2}, cases{i,1}.arch);
%!   assert (! isempty (strfind (msg, cases{i,3})), msg);
%! end
%! try
%!   make_modules (tempname (), '-host', matlab_host('win64', 'MinGW64 Compiler (C++)', 'mingw64-g++'));
%!   error ('a build for another host was attempted');
%! catch err
%!   assert (err.identifier, 'make_modules:badArgument');
%! end

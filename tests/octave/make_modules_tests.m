% make_modules without compiling: its source lists and flags against modules.txt, the commands it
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

%!function p = policy (root)
%!  % modules.txt, the policy every build reads: one field per entry, a cell row of its words
%!  % (a line that starts with a space continues the entry above).
%!  text = regexprep (fileread (fullfile (root, 'modules.txt')), '(^|\n)#[^\n]*', '$1');
%!  text = regexprep (text, '\n[ \t]+', ' ');
%!  p = struct ();
%!  for t = regexp (text, '(?m)^(\w+):([^\n]*)', 'tokens')
%!    p.(t{1}{1}) = strsplit (strtrim (t{1}{2}));
%!  end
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
%! % The policy's modules, each linking its gateway, the policy's sources and the version text,
%! % compiled with the policy's flags after Octave's own, without -g and without -fopenmp; for
%! % MATLAB, mex's CXXFLAGS extended with the same flags.  tests/policy/run.sh checks that the
%! % CMake build and the package read the same file.
%! root = project_root ();
%! pol = policy (root);
%! plan = make_modules (tempname (), '-n');
%! assert ({plan.name}, pol.modules);
%! for p = plan
%!   want = [{['mex/' p.name '.cpp']}, pol.(p.name), {'host/mexversion.cpp'}];
%!   assert (p.sources, strrep (want, '/', filesep), p.name);
%!   words = strsplit (p.cxxflags);
%!   assert (words(end-numel(pol.flags)+1:end), pol.flags);
%!   assert (! any (strncmp (strsplit (p.xtra_cxxflags), '-fopenmp', 8)), p.xtra_cxxflags);
%! end
%! host = struct ('arch', 'glnxa64', 'compiler', struct ('Name', 'g++', 'ShortName', 'g++'));
%! [~, steps] = make_modules (tempname (), 'ddsum', '-n', '-host', host);
%! assert (steps(1).args{2}, ['CXXFLAGS=$CXXFLAGS -std=c++17 ' strjoin(pol.flags, ' ')]);

%!test
%! % The commands: each distinct source compiled once, with the project's lib/ and mex/ headers
%! % but not the embedded host's mex.h, no fused multiply-add and no debug information; each
%! % module linked from the objects of its own sources into the chosen folder; and a dry run
%! % touches nothing.
%! root = project_root ();
%! out = tempname ();
%! [plan, steps] = make_modules (out, 'ddsum', 'conechol', '-n');
%! assert ({plan.name}, {'ddsum', 'conechol'});
%! assert (! exist (out, 'dir'));
%! assert (sort ({steps.source}), unique ([plan.sources]));
%! for s = steps
%!   incs = s.args(strncmp (s.args, '-I', 2));
%!   assert (incs, {['-I' fullfile(root, 'lib')], ['-I' fullfile(root, 'mex')]});
%!   c = find (strcmp (s.args, '-c'));
%!   assert (s.args(c+1:end), {fullfile(root, s.source), '-o', s.object});
%!   assert (exist (s.args{c+1}, 'file') == 2, s.source);
%! end
%! for p = plan
%!   contract = regexp (p.cxxflags, '-ffp-contract=(\w+)', 'tokens');
%!   assert (contract{end}, {'off'});
%!   assert (isempty (regexp (p.cxxflags, '(^|\s)-g', 'once')), p.cxxflags);
%!   assert (p.args, [{'-o', fullfile(out, [p.name '.mex'])}, p.objects]);
%!   [~, k] = ismember (p.sources, {steps.source});
%!   assert (p.objects, {steps(k).object});
%! end

%!test
%! % A module name or '-n' first is never a folder: the default folder is used.
%! root = project_root ();
%! default = fullfile (root, 'build', 'conekernels');
%! for call = {{'ddsum', '-n'}, {'-n', 'ddsum'}, {'ddsum', 'lorwmul', '-n'}}
%!   plan = make_modules (call{1}{:});
%!   names = call{1}(! strcmp (call{1}, '-n'));
%!   assert ({plan.name}, names);
%!   assert (plan(1).args(1:2), {'-o', fullfile(default, [names{1} '.mex'])});
%! end
%! plan = make_modules (fullfile ('.', 'ddsum'), '-n');
%! assert (numel (plan), 6);
%! assert (plan(1).args{2}, fullfile ('.', 'ddsum', [plan(1).name '.mex']));

%!test
%! % What stops the build before any compiler runs, each with its own identifier: every flag
%! % that the policy refuses among them, for Octave and for MATLAB alike.
%! out = tempname ();
%! cases = {{'CXX', fullfile(tempname(), 'c++')}, 'make_modules:noCompiler';
%!          {'CXX', 'echo'},                      'make_modules:unknownCompiler'};
%! root = project_root ();
%! host = struct ('arch', 'glnxa64', 'compiler', struct ('Name', 'g++', 'ShortName', 'g++'));
%! for flag = policy (root).refused
%!   cases(end+1,:) = {{'CXXFLAGS', ['-O2 ' flag{1}]}, 'make_modules:unsafeFlags'};
%!   try
%!     with_env ({'CXXFLAGS', flag{1}}, @() make_modules (out, '-n', '-host', host));
%!     error ('MATLAB''s plan took CXXFLAGS=%s', flag{1});
%!   catch err
%!     assert (err.identifier, 'make_modules:unsafeFlags', err.message);
%!   end
%! end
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
%! % A first argument within two edits of a module name is a typo, unless it is an existing
%! % folder or a path; the message names the module and the way to mean a folder.
%! project_root ();
%! for typo = {{'conechl', 'conechol'}, {'Ddsum', 'ddsum'}, {'lorwmull', 'lorwmul'}, {'snodepatern', 'snodepattern'}}
%!   try
%!     make_modules (typo{1}{1}, '-n');
%!     error ('%s was taken as a folder', typo{1}{1});
%!   catch err
%!     assert (err.identifier, 'make_modules:badArgument');
%!     want = sprintf ('did you mean the module %s?', typo{1}{2});
%!     assert (! isempty (strfind (err.message, want)), err.message);
%!     want = sprintf ('make_modules(''./%s'')', typo{1}{1});
%!     assert (! isempty (strfind (err.message, want)), err.message);
%!   end
%! end
%! plan = make_modules (fullfile ('.', 'conechl'), '-n');
%! assert (plan(1).args{2}, fullfile ('.', 'conechl', [plan(1).name '.mex']));
%! plan = make_modules ('builds', '-n');
%! assert (plan(1).args{2}, fullfile ('builds', [plan(1).name '.mex']));
%! here = pwd ();
%! tmp = tempname ();
%! mkdir (fullfile (tmp, 'conechl'));
%! unwind_protect
%!   cd (tmp);
%!   plan = make_modules ('conechl', '-n');
%!   assert (plan(1).args{2}, fullfile ('conechl', [plan(1).name '.mex']));
%! unwind_protect_cleanup
%!   cd (here);
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (tmp, 's');
%! end_unwind_protect

%!test
%! project_root ();
%! calls = {@() make_modules(tempname(), 'lornegroots', '-n'), 'Did you mean lornegroot?';
%!          @() make_modules(tempname(), 'lornegroots', '-n'), 'no module named lornegroots';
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

%!test
%! % Contents.m, which MATLAB's help and ver read, names the package's version and every
%! % module with the first line of its own help.
%! root = project_root ();
%! text = fileread (fullfile (root, 'matlab', 'Contents.m'));
%! desc = fileread (fullfile (root, 'package', 'DESCRIPTION'));
%! version = regexp (desc, '^Version:\s*(\S+)', 'tokens', 'once', 'lineanchors');
%! assert (regexp (text, '^% Version (\S+) ', 'tokens', 'once', 'lineanchors'), version);
%! plan = make_modules (tempname (), '-n');
%! for p = plan
%!   h1 = fileread (fullfile (root, 'matlab', [p.name '.m']));
%!   h1 = regexp (h1, ['%' upper(p.name) '  ([^\n]*)'], 'tokens', 'once');
%!   line = regexp (text, ['^%   ' p.name ' +- ([^\n]*)'], 'tokens', 'once', 'lineanchors');
%!   assert (isequal (line, h1), p.name);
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
%! % types, each source compiled once into the platform's object files, each module linked
%! % and named by mex with the platform's extension; Windows with MinGW-w64.
%! root = project_root ();
%! out = tempname ();
%! hosts = {matlab_host('win64', 'MinGW64 Compiler (C++)', 'mingw64-g++'), '.mexw64', '.obj';
%!          matlab_host('glnxa64', 'g++', 'g++'),                          '.mexa64', '.o';
%!          matlab_host('maca64', 'Xcode Clang++', 'Clang++'),             '.mexmaca64', '.o'};
%! for i = 1:rows (hosts)
%!   [plan, steps] = make_modules (out, 'ddsum', 'snodepattern', '-n', '-host', hosts{i,1});
%!   assert ({plan.name}, {'ddsum', 'snodepattern'});
%!   for s = [num2cell(steps), num2cell(plan)]
%!     a = s{1}.args;
%!     assert (a(1), {'-largeArrayDims'});
%!     flags = a(strncmp (a, 'CXXFLAGS=', 9));
%!     assert (numel (flags), 1);
%!     assert (strncmp (flags{1}, 'CXXFLAGS=$CXXFLAGS ', 19), flags{1});
%!     contract = regexp (flags{1}, '-ffp-contract=(\w+)', 'tokens');
%!     assert (contract{end}, {'off'});
%!   end
%!   for s = steps
%!     [~, base, e] = fileparts (s.object);
%!     assert ([base e], [regexprep(s.source, '^.*[\\/]|\.cpp$', '') hosts{i,3}]);
%!     assert (s.args(end-2:end), {'-outdir', fileparts(s.object), fullfile(root, s.source)});
%!   end
%!   for p = plan
%!     o = find (strcmp (p.args, '-output'));
%!     assert (p.args(o-2:o+1), {'-outdir', out, '-output', p.name});
%!     % On Windows the runtime is linked in, so the module needs none of MinGW's DLLs.
%!     static = any (strcmp (p.args, 'LDFLAGS=$LDFLAGS -static'));
%!     assert (static, strcmp (hosts{i,2}, '.mexw64'));
%!     assert (p.args(o+2:end), p.objects);
%!     assert (p.output, fullfile (out, [p.name hosts{i,2}]));
%!   end
%! end
%! shown = evalc ('make_modules (out, ''ddsum'', ''-n'', ''-host'', hosts{1,1})');
%! assert (! isempty (strfind (shown, 'one .mexw64 file per module')), shown);
%! assert (! isempty (regexp (shown, ['mex -largeArrayDims ''CXXFLAGS=\$CXXFLAGS [^'']*' ...
%!                                    '-ffp-contract=off[^'']*'' ''LDFLAGS=\$LDFLAGS -static'' -outdir \S+ ' ...
%!                                    '-output ddsum '], ...
%!                            'once')), shown);
%! assert (! exist (out, 'dir'));

%!test
%! % What MATLAB's plan refuses: Microsoft's (or any other) compiler on Windows, with MinGW-w64
%! % named as the way; no compiler; a compiler make_modules does not know elsewhere; a
%! % platform it does not build for; '-host' outside a dry run or without a host.
%! project_root ();
%! mingw = matlab_host ('win64', 'MinGW64 Compiler (C++)', 'mingw64-g++');
%! cases = {{'-n', '-host', matlab_host('win64', 'Microsoft Visual C++ 2022', 'MSVCPP170')}, 'make_modules:unknownCompiler', 'MinGW-w64';
%!          {'-n', '-host', matlab_host('win64', 'Intel oneAPI 2023 for C++', 'INTELCPP23')}, 'make_modules:unknownCompiler', 'MinGW-w64';
%!          {'-n', '-host', matlab_host('win64')},                                             'make_modules:noCompiler',      'MinGW-w64';
%!          {'-n', '-host', matlab_host('glnxa64')},                                           'make_modules:noCompiler',      'GCC on Linux';
%!          {'-n', '-host', matlab_host('glnxa64', 'Intel oneAPI 2023 for C++', 'INTELCPP23')}, 'make_modules:unknownCompiler', 'neither GCC nor Clang';
%!          {'-n', '-host', matlab_host('win32', 'MinGW64 Compiler (C++)', 'mingw64-g++')},     'make_modules:unknownPlatform', 'win64';
%!          {'-host', mingw},                                                                   'make_modules:badArgument',     'with ''-n''';
%!          {'-n', '-host'},                                                                    'make_modules:badArgument',     'followed by a struct'};
%! for i = 1:rows (cases)
%!   id = ''; msg = '';
%!   try
%!     make_modules (tempname (), cases{i,1}{:});
%!   catch err
%!     id = err.identifier; msg = err.message;
%!   end
%!   assert (id, cases{i,2}, msg);
%!   assert (! isempty (strfind (msg, cases{i,3})), msg);
%! end

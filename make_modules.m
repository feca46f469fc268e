function [plan, steps] = make_modules (varargin)
%MAKE_MODULES  Compile the six cone kernel modules with this host's own mex command.
%   make_modules
%   make_modules(name, ...)
%   make_modules(outdir)
%   make_modules(outdir, name, ...)
%   make_modules(..., '-n')
%   make_modules(..., '-n', '-host', H)
%   [plan, steps] = make_modules(...)
%
%   Builds conechol, lornegroot, lorwmul, lordirv, snodepattern and ddsum from
%   the sources in mex/ and lib/ next to this file, with the mex command of
%   the MATLAB or GNU Octave that runs it, into one folder: build/conekernels
%   next to this file, or outdir when given (created if needed; [] or '' for
%   the default).  Module names, given first or after outdir, build only those
%   modules: make_modules('ddsum') builds ddsum into build/conekernels.  A
%   first argument that is a module name or '-n' is never taken as a folder,
%   and one within two edits of a module name (a typo such as 'conechl') is
%   refused unless that folder exists; to build into a folder named like a
%   module, give it with a path, such as './ddsum'.  The help files from matlab/ (and Contents.m, which MATLAB's
%   "help conekernels" and "ver" read) are copied beside the modules and the
%   folder is added to the path, so that afterwards "help conechol" and
%   conechol(x, K) both work.
%
%   Every library source is compiled once, however many modules link it, into
%   a temporary folder that is removed afterwards; under GNU Octave the
%   compiles run in parallel, one per processor.  Octave's default -g is
%   left out, so the modules carry no debug information (set CXXFLAGS
%   yourself to keep it), and so is its -fopenmp: the modules use no OpenMP.
%
%   Results are bit-identical to a fixed order of double operations only
%   when the compiler fuses no multiply and add, so the modules are compiled
%   with -ffp-contract=off (GCC and Clang; another compiler is refused with a
%   message) and a value-changing math flag in CXXFLAGS stops the build; the
%   flags and the sources of each module come from modules.txt.  On
%   Windows, MATLAB's mex must use MinGW-w64: Microsoft's compiler is refused.
%
%   With '-n' nothing is compiled, copied or added to the path: the mex
%   commands are printed instead (or only returned, when an output is taken).
%   The output plan lists, per module, its name, its sources (paths relative
%   to this file's folder), the object files it links (one per source, in the
%   same order), the mex arguments of the link, under Octave the CXXFLAGS
%   and XTRA_CXXFLAGS the compiler runs with, and the module file it makes.  The output steps
%   lists the compiles, one per distinct source: the source, its object file
%   and the mex arguments.
%
%   With '-n', '-host', H plans for MATLAB as H describes it instead of for
%   the MATLAB or Octave that runs make_modules: H.arch is what
%   computer('arch') returns there ('glnxa64', 'maci64', 'maca64' or
%   'win64') and H.compiler what mex.getCompilerConfigurations('C++',
%   'Selected') returns (its Name and ShortName are read; empty when no
%   compiler is set up).  This shows, for example, MATLAB's Windows commands
%   on a Linux machine.
%
%   Example
%     make_modules                       % then: help conechol
%     make_modules('ddsum')              % one module into build/conekernels
%     make_modules(tempname(), 'ddsum')  % one module into a fresh folder
%     make_modules('-n', '-host', struct('arch', 'win64', 'compiler', ...
%                  struct('Name', 'MinGW64 Compiler (C++)', 'ShortName', 'mingw64-g++')))
%
%   See also MEX, CONECHOL, LORNEGROOT, LORWMUL, LORDIRV, SNODEPATTERN, DDSUM.

  root = fileparts (mfilename ('fullpath'));
  policy = build_policy (root);
  sources = module_sources (policy);
  all_names = fieldnames (sources)';
  [outdir, args, target] = split_arguments (varargin, all_names);
  if (isempty (outdir))
    outdir = fullfile (root, 'build', 'conekernels');
  end
  dryrun = any (strcmp (args, '-n'));
  if (~isempty (target) && ~dryrun)
    error ('make_modules:badArgument', 'make_modules: ''-host'' only plans: use it with ''-n''.');
  end
  names = args(~strcmp (args, '-n'));
  if (isempty (names))
    names = all_names;
  end
  unknown = setdiff (names, all_names);
  if (~isempty (unknown))
    near = nearest_name (unknown{1}, all_names);
    hint = '';
    if (~isempty (near))
      hint = sprintf (' Did you mean %s?', near);
    end
    error ('make_modules:badArgument', 'make_modules: no module named %s; the modules are %s.%s', ...
           unknown{1}, strjoin (all_names, ', '), hint);
  end
  names = unique_in_order (names);

  octave = isempty (target) && exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  if (octave)
    [cxxflags, xtraflags] = octave_cxxflags (policy);
    objext = '.o';
    ext = '.mex';
  else
    if (isempty (target))
      target = struct ('arch', computer ('arch'), ...
                       'compiler', mex.getCompilerConfigurations ('C++', 'Selected'));
    end
    [flags, objext, ext, linkflags] = matlab_flags (target, policy);
    cxxflags = '';
    xtraflags = '';
  end

  if (~dryrun)
    outdir = absolute_folder (outdir);
  end
  objdir = tempname ();
  % Only lib/ and mex/ are searched; mex.h must come from the host itself.
  incs = {['-I' fullfile(root, 'lib')], ['-I' fullfile(root, 'mex')]};

  % One compile per distinct source, in the order the modules first need them.
  steps = struct ('source', {}, 'object', {}, 'args', {});
  plan = struct ('name', {}, 'sources', {}, 'objects', {}, 'args', {}, 'cxxflags', {}, ...
                 'xtra_cxxflags', {}, 'output', {});
  for i = 1:numel (names)
    name = names{i};
    src = [{fullfile('mex', [name '.cpp'])}, sources.(name), {fullfile('host', 'mexversion.cpp')}];
    objects = cell (size (src));
    for j = 1:numel (src)
      k = find (strcmp ({steps.source}, src{j}));
      if (isempty (k))
        [~, base] = fileparts (src{j});
        obj = fullfile (objdir, [base objext]);
        if (any (strcmp ({steps.object}, obj)))
          error ('make_modules:badSources', 'make_modules: two sources compile to %s.', obj);
        end
        file = fullfile (root, src{j});
        if (octave)
          cargs = [incs, {'-c', file, '-o', obj}];
        else
          cargs = [flags, incs, {'-c', '-outdir', objdir, file}];
        end
        steps(end+1) = struct ('source', src{j}, 'object', obj, 'args', {cargs});
        k = numel (steps);
      end
      objects{j} = steps(k).object;
    end
    output = fullfile (outdir, [name ext]);
    if (octave)
      largs = [{'-o', output}, objects];
    else
      % MATLAB's mex names the file itself, with the platform's extension.
      largs = [flags, linkflags, {'-outdir', outdir, '-output', name}, objects];
    end
    plan(end+1) = struct ('name', name, 'sources', {src}, 'objects', {objects}, ...
                          'args', {largs}, 'cxxflags', cxxflags, 'xtra_cxxflags', xtraflags, ...
                          'output', output);
  end

  % A dry run prints its commands unless the caller takes them as the output.
  if (dryrun)
    if (nargout == 0)
      if (~octave)
        fprintf ('%% MATLAB on %s with %s: one %s file per module\n', target.arch, ...
                 target.compiler(1).Name, ext);
      end
      for s = [num2cell(steps), num2cell(plan)]
        if (octave)
          fprintf ('CXXFLAGS="%s" XTRA_CXXFLAGS="%s" mex %s\n', cxxflags, xtraflags, ...
                   strjoin (s{1}.args, ' '));
        else
          fprintf ('mex %s\n', strjoin (quoted (s{1}.args), ' '));
        end
      end
      clear plan steps;
    end
    return;
  end

  if (octave)
    % mex runs mkoctfile, which takes the compiler flags from CXXFLAGS and XTRA_CXXFLAGS.
    restore = {set_for_build('CXXFLAGS', cxxflags), set_for_build('XTRA_CXXFLAGS', xtraflags)};
  end
  [ok, msg] = mkdir (objdir);
  if (~ok)
    error ('make_modules:outdir', 'make_modules: cannot create the folder %s: %s', objdir, msg);
  end
  here = pwd ();
  cleanup = onCleanup (@() leave_and_remove (here, objdir));
  cd (objdir);   % keeps stray files of the compiler out of the caller's folder

  started = tic ();
  [failed, why] = compile_all (steps, octave);
  for i = 1:numel (plan)
    name = plan(i).name;
    bad = find (ismember ({steps.source}, plan(i).sources) & failed, 1);
    if (isempty (bad))
      fprintf ('make_modules: linking %s\n', name);
      [linked, reason] = run_mex (plan(i).args, octave);
    else
      linked = false;
      reason = sprintf ('compiling %s: %s', steps(bad).source, why{bad});
    end
    if (~linked)
      done = '';
      if (i > 1)
        done = sprintf ('  Built before it, in %s: %s.', outdir, strjoin ({plan(1:i-1).name}, ', '));
      end
      error ('make_modules:compileFailed', 'make_modules: building %s failed (%s).%s', ...
             name, reason, done);
    end
    copy_help (fullfile (root, 'matlab', [name '.m']), outdir, name);
  end
  copy_help (fullfile (root, 'matlab', 'Contents.m'), outdir, 'the package');
  addpath (outdir);
  fprintf ('make_modules: %s built into %s in %.0f s; the folder is now on the path.\n', ...
           strjoin (names, ', '), outdir, toc (started));
  if (nargout == 0)
    clear plan steps;
  end
end

% The folder, the rest, and the host that '-host' describes (empty without it): a first
% argument that is a module name or an option is not a folder.
function [outdir, args, target] = split_arguments (args, all_names)
  outdir = '';
  target = [];
  at = find (cellfun (@(a) ischar (a) && strcmp (a, '-host'), args), 1);
  if (~isempty (at))
    if (at == numel (args) || ~isstruct (args{at+1}))
      error ('make_modules:badArgument', ...
             'make_modules: ''-host'' must be followed by a struct describing the host.');
    end
    target = args{at+1};
    args(at:at+1) = [];
  end
  if (~isempty (args) && ~(ischar (args{1}) && any (strcmp (args{1}, [all_names, {'-n'}]))))
    outdir = args{1};
    args(1) = [];
    if (~isempty (outdir) && ~ischar (outdir))
      error ('make_modules:badArgument', 'make_modules: the output folder must be a char row vector.');
    end
    % A new folder named one or two edits away from a module is a typo of its name: it would
    % otherwise receive all six modules.  A path (with a separator) or an existing folder is
    % taken as given.
    near = '';
    if (~isempty (outdir) && ~any (outdir == '/' | outdir == '\') && ~exist (outdir, 'dir'))
      near = nearest_name (outdir, all_names);
    end
    if (~isempty (near))
      error ('make_modules:badArgument', ...
             ['make_modules: ''%s'' is neither a module nor an existing folder; did you mean ' ...
              'the module %s?  To build into a new folder of that name, give it as a path: ' ...
              'make_modules(''./%s'').'], outdir, near, outdir);
    end
  end
  if (~iscellstr (args))
    error ('make_modules:badArgument', 'make_modules: module names and ''-n'' must be char row vectors.');
  end
end

% The name in names within two edits (insertions, deletions, substitutions) of s, the
% nearest first; '' when there is none.
function near = nearest_name (s, names)
  near = '';
  best = 3;
  for i = 1:numel (names)
    d = edit_distance (s, names{i});
    if (d < best)
      near = names{i};
      best = d;
    end
  end
end

function d = edit_distance (a, b)
  prev = 0:numel (b);
  for i = 1:numel (a)
    cur = [i, zeros(1, numel (b))];
    for j = 1:numel (b)
      cur(j+1) = min ([prev(j+1) + 1, cur(j) + 1, prev(j) + (a(i) ~= b(j))]);
    end
    prev = cur;
  end
  d = prev(end);
end

function c = unique_in_order (c)
  [~, first] = unique (c);
  c = c(sort (first));
end

% Runs every compile; failed(k) tells whether steps(k) failed and why{k} says how.  Octave on
% a POSIX system runs them side by side, one per processor, each into its own log that is
% printed when it ends, so that the compilers' messages do not interleave.
function [failed, why] = compile_all (steps, octave)
  n = numel (steps);
  failed = false (1, n);
  why = repmat ({''}, 1, n);
  jobs = 1;
  if (octave && ~ispc ())
    jobs = max (1, nproc ());
  end
  fprintf ('make_modules: compiling %d sources, %d at a time\n', n, min (jobs, n));
  if (jobs == 1)
    for k = 1:n
      fprintf ('make_modules: compiling %s\n', steps(k).source);
      [ok, why{k}] = run_mex (steps(k).args, octave);
      failed(k) = ~ok;
    end
    return;
  end
  bin = mkoctfile_path ();
  logs = cell (1, n);
  pid = zeros (1, n);
  running = [];
  next = 1;
  while (next <= n || ~isempty (running))
    while (next <= n && numel (running) < jobs)
      logs{next} = [steps(next).object '.log'];
      cmd = sprintf ('"%s" --mex%s > "%s" 2>&1', bin, sprintf (' "%s"', steps(next).args{:}), ...
                     logs{next});
      pid(next) = system (cmd, false, 'async');
      running(end+1) = next;
      next = next + 1;
    end
    finished = [];
    for k = running
      [p, status] = waitpid (pid(k), WNOHANG ());
      if (p == pid(k))
        finished(end+1) = k;
        failed(k) = ~(WIFEXITED (status) && WEXITSTATUS (status) == 0);
        fprintf ('make_modules: compiled %s%s\n', steps(k).source, ...
                 repmat (' (failed)', 1, double (failed(k))));
        fprintf ('%s', fileread (logs{k}));
        fflush (stdout);
        why{k} = 'the compiler''s messages are above';
      end
    end
    running = setdiff (running, finished);
    if (isempty (finished))
      pause (0.05);
    end
  end
end

% One mex command; ok is false when it failed, with why saying where the reason is.
function [ok, why] = run_mex (args, octave)
  why = '';
  if (octave)
    ok = mex (args{:}) == 0;
    why = 'the compiler''s messages are above';
  else
    try
      mex (args{:});
      ok = true;
    catch err
      ok = false;
      why = err.message;
    end
  end
end

function copy_help (file, outdir, what)
  [ok, msg] = copyfile (file, outdir);
  if (~ok)
    error ('make_modules:copyFailed', 'make_modules: cannot copy the help file of %s into %s: %s', ...
           what, outdir, msg);
  end
end

% Back to the caller's folder, then the object files are removed.
function leave_and_remove (here, d)
  cd (here);
  if (exist (d, 'dir'))
    if (exist ('OCTAVE_VERSION', 'builtin'))
      confirm_recursive_rmdir (false, 'local');
    end
    rmdir (d, 's');
  end
end

% The build policy in modules.txt beside this file, which the CMake build and the Octave
% package read too: a struct with one field per entry, each a cell row of its words.
function p = build_policy (root)
  file = fullfile (root, 'modules.txt');
  [fid, msg] = fopen (file, 'r');
  if (fid < 0)
    error ('make_modules:badPolicy', 'make_modules: cannot read %s: %s', file, msg);
  end
  text = fread (fid, Inf, '*char')';
  fclose (fid);
  lines = regexp (text, '\r?\n', 'split');
  p = struct ();
  key = '';
  for i = 1:numel (lines)
    line = lines{i};
    if (isempty (strtrim (line)) || line(1) == '#')
      continue;
    end
    entry = regexp (line, '^(\w+):(.*)$', 'tokens', 'once');
    if (~isempty (entry))
      key = entry{1};
      line = entry{2};
      p.(key) = {};
    elseif (isempty (key) || ~isspace (line(1)))
      error ('make_modules:badPolicy', ...
             'make_modules: line %d of %s is neither "key: words" nor a continuation: %s', ...
             i, file, line);
    end
    words = regexp (strtrim (line), '\s+', 'split');
    p.(key) = [p.(key), words(~cellfun ('isempty', words))];
  end
end

% The library sources each module links besides its gateway mex/<name>.cpp and the version
% text host/mexversion.cpp, from the policy, with this platform's file separator.
function s = module_sources (policy)
  s = struct ();
  for name = policy.modules
    s.(name{1}) = strrep (policy.(name{1}), '/', filesep);
  end
end

% Sets the environment variable NAME to VALUE until the returned object is cleared.
function restore = set_for_build (name, value)
  old = getenv (name);
  if (isempty (old))
    restore = onCleanup (@() unsetenv (name));
  else
    restore = onCleanup (@() setenv (name, old));
  end
  setenv (name, value);
end

% Octave: the flags mkoctfile would use (the user's CXXFLAGS included) plus the policy's, and
% its XTRA_CXXFLAGS without -fopenmp, after checking that the development files and a GCC or
% Clang compiler are there.  mkoctfile compiles and links with XTRA_CXXFLAGS; the modules use
% no OpenMP, and -fopenmp would make a Clang link need LLVM's OpenMP library.
function [flags, xtra] = octave_cxxflags (policy)
  mkoctfile_bin = mkoctfile_path ();
  if (isempty (mkoctfile_bin))
    mkoctfile_bin = fullfile (feval ('__octave_config_info__', 'bindir'), 'mkoctfile');
    error ('make_modules:noMex', ...
           ['make_modules: Octave''s mex command needs mkoctfile, which is not installed (%s).  ' ...
            'Install Octave''s development files (Debian and Ubuntu: sudo apt-get install liboctave-dev).'], ...
           mkoctfile_bin);
  end
  header = fullfile (mkoctfile ('-p', 'OCTINCLUDEDIR'), 'mex.h');
  if (~exist (header, 'file'))
    error ('make_modules:noMex', ...
           ['make_modules: Octave''s mex.h is missing (%s).  Install Octave''s development files ' ...
            '(Debian and Ubuntu: sudo apt-get install liboctave-dev).'], header);
  end
  cxx = mkoctfile ('-p', 'CXX');
  check_compiler (cxx, 'set CXX to one before starting Octave');
  flags = mkoctfile ('-p', 'CXXFLAGS');
  % Octave's own default carries -g, which makes conechol.mex several megabytes of debug
  % information; flags the user set in CXXFLAGS are kept as they are.
  if (isempty (getenv ('CXXFLAGS')))
    flags = strtrim (regexprep (flags, '(^|\s)-g\S*', ' '));
  end
  flags = [flags ' -std=c++17 ' strjoin(policy.flags, ' ')];
  check_user_flags (flags, policy.refused);
  xtra = strtrim (regexprep (mkoctfile ('-p', 'XTRA_CXXFLAGS'), '(^|\s)-fopenmp\S*', ' '));
  if (isempty (xtra))
    xtra = ' ';   % an empty value would give mkoctfile its default back
  end
end

% The mkoctfile program beside this Octave ('' when it is not installed).
function bin = mkoctfile_path ()
  bin = fullfile (feval ('__octave_config_info__', 'bindir'), 'mkoctfile');
  exe = feval ('__octave_config_info__', 'EXEEXT');
  if (~exist (bin, 'file'))
    bin = [bin exe];
    if (~exist (bin, 'file'))
      bin = '';
    end
  end
end

% Runs "CXX --version" and accepts GCC and Clang, the compilers whose switch against fused
% multiply-add this script knows.
function check_compiler (cxx, hint)
  [status, text] = system ([strtrim(cxx) ' --version 2>&1']);
  if (status ~= 0)
    error ('make_modules:noCompiler', ...
           ['make_modules: no C++ compiler found: mex would run "%s", which does not start.  ' ...
            'Install GCC (Debian and Ubuntu: sudo apt-get install g++) or %s.'], cxx, hint);
  end
  if (isempty (regexp (text, '(GCC|gcc|g\+\+|Free Software Foundation|clang)', 'once')))
    first = strtok (text, char (10));
    error ('make_modules:unknownCompiler', ...
           ['make_modules: the C++ compiler "%s" (%s) is neither GCC nor Clang, and make_modules ' ...
            'does not know its switch that keeps a*b+c from being fused into one rounding; ' ...
            'without it the results are not bit-identical.  Use GCC or Clang (%s).'], ...
           cxx, strtrim (first), hint);
  end
end

% Stops on any of the policy's refused flags among the words of FLAGS.
function check_user_flags (flags, refused)
  words = regexp (flags, '\S+', 'match');
  bad = words(ismember (words, refused));
  if (~isempty (bad))
    bad = bad{1};
    error ('make_modules:unsafeFlags', ...
           ['make_modules: the compiler flags hold %s, which changes results; remove it from ' ...
            'CXXFLAGS and run make_modules again.'], bad);
  end
end

% MATLAB on the platform target.arch with the compiler target.compiler: the mex flags, the
% object files' extension and the module files'.  Linux and macOS take GCC or Clang (Xcode),
% Windows MinGW-w64, the one compiler there whose switch against fused multiply-add is GCC's.
% The flags extend mex's own CXXFLAGS variable, the compiler flags of GCC, Clang and
% MinGW-w64 alike (COMPFLAGS belongs to Microsoft's compiler).  On Windows the links add
% -static to LDFLAGS: the C++ runtime, libgcc and the POSIX thread library that std::thread
% needs are then linked into each .mexw64, which otherwise would load only where MinGW's own
% DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) are on the PATH.
function [flags, objext, ext, linkflags] = matlab_flags (target, policy)
  exts = struct ('glnxa64', '.mexa64', 'maci64', '.mexmaci64', 'maca64', '.mexmaca64', ...
                 'win64', '.mexw64');
  arch = '';
  if (isfield (target, 'arch') && ischar (target.arch))
    arch = target.arch;
  end
  if (isempty (arch) || ~isfield (exts, arch))
    error ('make_modules:unknownPlatform', ...
           'make_modules: MATLAB on "%s" is not a platform make_modules builds for (%s).', ...
           arch, strjoin (fieldnames (exts)', ', '));
  end
  ext = exts.(arch);
  windows = strcmp (arch, 'win64');
  objext = '.o';
  linkflags = {};
  if (windows)
    objext = '.obj';
    linkflags = {'LDFLAGS=$LDFLAGS -static'};
  end
  mingw = ['MinGW-w64: install the add-on "MATLAB Support for MinGW-w64 C/C++ Compiler" ' ...
           'and select it with "mex -setup C++"'];
  cc = [];
  if (isfield (target, 'compiler'))
    cc = target.compiler;
  end
  if (isempty (cc))
    if (windows)
      hint = ['On Windows, use ' mingw '.'];
    else
      hint = 'Install a supported compiler (GCC on Linux, Xcode on macOS) and run "mex -setup C++".';
    end
    error ('make_modules:noCompiler', 'make_modules: no C++ compiler is set up for mex.  %s', hint);
  end
  id = lower ([cc(1).ShortName ' ' cc(1).Name]);
  if (windows)
    if (isempty (regexp (id, 'mingw', 'once')))
      error ('make_modules:unknownCompiler', ...
             ['make_modules: the selected C++ compiler (%s) is not MinGW-w64.  On Windows ' ...
              'make_modules builds with MinGW-w64 only: its switch that keeps a*b+c from being ' ...
              'fused into one rounding is known and tested, Microsoft''s compiler''s is not, ' ...
              'and without it the results would not be bit-identical.  Use %s.'], cc(1).Name, mingw);
    end
  elseif (isempty (regexp (id, '(gcc|g\+\+|clang|xcode)', 'once')))
    error ('make_modules:unknownCompiler', ...
           ['make_modules: the selected C++ compiler (%s) is neither GCC nor Clang, and ' ...
            'make_modules does not know its switch that keeps a*b+c from being fused into one ' ...
            'rounding; without it the results are not bit-identical.  Select GCC or Clang ' ...
            'with "mex -setup C++".'], cc(1).Name);
  end
  check_user_flags (getenv ('CXXFLAGS'), policy.refused);
  flags = {'-largeArrayDims', ['CXXFLAGS=$CXXFLAGS -std=c++17 ' strjoin(policy.flags, ' ')]};
end

function d = absolute_folder (d)
  if (~exist (d, 'dir'))
    [ok, msg] = mkdir (d);
    if (~ok)
      error ('make_modules:outdir', 'make_modules: cannot create the folder %s: %s', d, msg);
    end
  end
  here = pwd ();
  cd (d);
  d = pwd ();
  cd (here);
end

function c = quoted (c)
  for i = 1:numel (c)
    if (any (c{i} == ' '))
      c{i} = ['''' c{i} ''''];
    end
  end
end

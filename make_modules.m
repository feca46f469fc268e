function plan = make_modules (outdir, varargin)
%MAKE_MODULES  Compile the six cone kernel modules with this host's own mex command.
%   make_modules
%   make_modules(outdir)
%   make_modules(outdir, name, ...)
%   make_modules(..., '-n')
%   make_modules(..., '-n', '-host', H)
%   plan = make_modules(...)
%
%   Builds conechol, lornegroot, lorwmul, lordirv, snodepattern and ddsum from
%   the sources in mex/ and lib/ next to this file, with the mex command of
%   the MATLAB or GNU Octave that runs it, into one folder: build/mex next to
%   this file, or outdir when given (created if needed; [] or '' for the
%   default).  Names after outdir build only those modules.  The help files
%   from matlab/ are copied beside the modules and the folder is added to the
%   path, so that afterwards "help conechol" and conechol(x, K) both work.
%
%   Results are bit-identical to a fixed order of double operations only
%   when the compiler fuses no multiply and add, so the modules are compiled
%   with -ffp-contract=off (GCC and Clang; another compiler is refused with a
%   message) and a value-changing math flag in CXXFLAGS stops the build.  On
%   Windows, MATLAB's mex must use MinGW-w64: Microsoft's compiler is refused.
%
%   With '-n' nothing is compiled, copied or added to the path: the mex
%   commands are printed instead (or only returned, when the output is taken).  The optional output lists, per module,
%   its name, its sources (paths relative to this file's folder), the mex
%   arguments, under Octave the CXXFLAGS the compiler runs with, and the
%   module file it makes.
%
%   With '-n', '-host', H plans for MATLAB as H describes it instead of for the
%   MATLAB or Octave that runs make_modules: H.arch is what computer('arch')
%   returns there ('glnxa64', 'maci64', 'maca64' or 'win64') and H.compiler
%   what mex.getCompilerConfigurations('C++', 'Selected') returns (its Name
%   and ShortName are read; empty when no compiler is set up).  This shows,
%   for example, the Windows commands on a Linux machine.
%
%   Example
%     make_modules                       % then: help conechol
%     make_modules(tempname(), 'ddsum')  % one module into a fresh folder
%     make_modules([], '-n', '-host', struct('arch', 'win64', 'compiler', ...
%                  struct('Name', 'MinGW64 Compiler (C++)', 'ShortName', 'mingw64-g++')))
%
%   See also MEX, CONECHOL, LORNEGROOT, LORWMUL, LORDIRV, SNODEPATTERN, DDSUM.

  root = fileparts (mfilename ('fullpath'));
  if (nargin < 1 || isempty (outdir))
    outdir = fullfile (root, 'build', 'mex');
  end
  if (~ischar (outdir))
    error ('make_modules:badArgument', 'make_modules: the output folder must be a char row vector.');
  end
  target = [];
  at = find (cellfun (@(a) ischar (a) && strcmp (a, '-host'), varargin), 1);
  if (~isempty (at))
    if (at == numel (varargin) || ~isstruct (varargin{at+1}))
      error ('make_modules:badArgument', 'make_modules: ''-host'' must be followed by a struct describing the host.');
    end
    target = varargin{at+1};
    varargin(at:at+1) = [];
  end
  if (~iscellstr (varargin))
    error ('make_modules:badArgument', 'make_modules: module names and ''-n'' must be char row vectors.');
  end
  dryrun = any (strcmp (varargin, '-n'));
  if (~isempty (target) && ~dryrun)
    error ('make_modules:badArgument', 'make_modules: ''-host'' only plans: use it with ''-n''.');
  end
  names = varargin(~strcmp (varargin, '-n'));
  sources = module_sources ();
  all_names = fieldnames (sources)';
  if (isempty (names))
    names = all_names;
  end
  unknown = setdiff (names, all_names);
  if (~isempty (unknown))
    error ('make_modules:badArgument', 'make_modules: no module named %s; the modules are %s.', ...
           unknown{1}, strjoin (all_names, ', '));
  end

  octave = isempty (target) && exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  if (octave)
    cxxflags = octave_cxxflags ();
    ext = 'mex';
  else
    if (isempty (target))
      target = struct ('arch', computer ('arch'), ...
                       'compiler', mex.getCompilerConfigurations ('C++', 'Selected'));
    end
    [flags, ext] = matlab_flags (target);
  end

  if (~dryrun)
    outdir = absolute_folder (outdir);
  end
  plan = struct ('name', {}, 'sources', {}, 'args', {}, 'cxxflags', {}, 'output', {});
  for i = 1:numel (names)
    name = names{i};
    src = [{fullfile('mex', [name '.cpp'])}, sources.(name), {fullfile('host', 'mexversion.cpp')}];
    files = cellfun (@(f) fullfile (root, f), src, 'UniformOutput', false);
    % Only lib/ and mex/ are searched; mex.h must come from the host itself.
    incs = {['-I' fullfile(root, 'lib')], ['-I' fullfile(root, 'mex')]};
    output = fullfile (outdir, [name '.' ext]);
    if (octave)
      args = [incs, {'-o', output}, files];
      plan(end+1) = struct ('name', name, 'sources', {src}, 'args', {args}, 'cxxflags', cxxflags, ...
                            'output', output);
    else
      % MATLAB's mex names the file itself, with the platform's extension.
      args = [flags, incs, {'-outdir', outdir, '-output', name}, files];
      plan(end+1) = struct ('name', name, 'sources', {src}, 'args', {args}, 'cxxflags', '', ...
                            'output', output);
    end
  end

  % A dry run prints its commands unless the caller takes them as the output.
  if (dryrun)
    if (nargout == 0)
      if (~octave)
        fprintf ('%% MATLAB on %s with %s: one .%s file per module\n', target.arch, ...
                 target.compiler(1).Name, ext);
      end
      for i = 1:numel (plan)
        if (octave)
          fprintf ('CXXFLAGS="%s" mex %s\n', plan(i).cxxflags, strjoin (plan(i).args, ' '));
        else
          fprintf ('mex %s\n', strjoin (quoted (plan(i).args), ' '));
        end
      end
      clear plan;
    end
    return;
  end

  if (octave)
    % mex runs mkoctfile, which takes the compiler flags from CXXFLAGS.
    old = getenv ('CXXFLAGS');
    if (isempty (old))
      restore = onCleanup (@() unsetenv ('CXXFLAGS'));
    else
      restore = onCleanup (@() setenv ('CXXFLAGS', old));
    end
    setenv ('CXXFLAGS', cxxflags);
  end
  here = pwd ();
  back = onCleanup (@() cd (here));
  cd (outdir);   % keeps stray files of the compiler out of the caller's folder
  for i = 1:numel (plan)
    name = plan(i).name;
    fprintf ('make_modules: building %s\n', name);
    if (octave)
      failed = mex (plan(i).args{:}) ~= 0;
      why = 'the compiler''s messages are above';
    else
      try
        mex (plan(i).args{:});
        failed = false;
      catch err
        failed = true;
        why = err.message;
      end
    end
    if (failed)
      done = '';
      if (i > 1)
        done = sprintf ('  Built before it, in %s: %s.', outdir, strjoin ({plan(1:i-1).name}, ', '));
      end
      error ('make_modules:compileFailed', 'make_modules: building %s failed (%s).%s', name, why, done);
    end
    [ok, msg] = copyfile (fullfile (root, 'matlab', [name '.m']), outdir);
    if (~ok)
      error ('make_modules:copyFailed', 'make_modules: cannot copy the help file of %s into %s: %s', ...
             name, outdir, msg);
    end
  end
  addpath (outdir);
  fprintf ('make_modules: %s built into %s, which is now on the path.\n', ...
           strjoin (names, ', '), outdir);
  if (nargout == 0)
    clear plan;
  end
end

% The library sources each module links besides its gateway mex/<name>.cpp and the version
% text host/mexversion.cpp.  The CMake build holds the same lists (MODULE_SOURCES_<name>);
% a test checks that the two agree.
function s = module_sources ()
  lib = @(f) fullfile ('lib', [f '.cpp']);
  simd = @(f) fullfile ('lib', 'simd', [f '.cpp']);
  mexd = @(f) fullfile ('mex', [f '.cpp']);
  s = struct ();
  s.conechol = {lib('zelauxCone'), lib('zelauxRdot'), lib('zelauxTriu'), lib('zelauxChol'), ...
                lib('qdet'), simd('cholSimd'), simd('cpu'), mexd('mexargs'), mexd('coneargs')};
  s.lornegroot = {lib('zelauxCone'), lib('zelauxScalarmul'), lib('powminhalf'), ...
                  simd('powminhalfLanes'), simd('cpu'), mexd('mexargs'), mexd('coneargs')};
  s.lorwmul = {lib('zelauxCone'), lib('zelauxScalarmul'), lib('zelauxRdot'), lib('blkaux'), ...
               lib('qlmul'), simd('qlmulLanes'), simd('cpu'), mexd('mexargs'), mexd('coneargs')};
  s.lordirv = {lib('zelauxCone'), lib('zelauxScalarmul'), lib('zelauxRdot'), lib('zelauxFill'), ...
               lib('blkaux'), lib('qdirv'), simd('lordirvLanes'), simd('cpu'), mexd('mexargs'), ...
               mexd('coneargs')};
  s.snodepattern = {lib('snode'), mexd('mexargs')};
  s.ddsum = {lib('rquaddadd'), simd('ddsumLanes'), simd('cpu'), mexd('mexargs')};
end

% Octave: the flags mkoctfile would use (the user's CXXFLAGS included) plus ours, after
% checking that the development files and a GCC or Clang compiler are there.
function flags = octave_cxxflags ()
  mkoctfile_bin = fullfile (feval ('__octave_config_info__', 'bindir'), 'mkoctfile');
  exe = feval ('__octave_config_info__', 'EXEEXT');
  if (~exist (mkoctfile_bin, 'file') && ~exist ([mkoctfile_bin exe], 'file'))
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
  flags = [mkoctfile('-p', 'CXXFLAGS') ' -std=c++17 -ffp-contract=off -fno-fast-math'];
  check_user_flags (flags);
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

function check_user_flags (flags)
  bad = regexp (flags, '-(Ofast|ffast-math|funsafe-math-optimizations|fassociative-math|freciprocal-math)(\s|$)', ...
                'match', 'once');
  bad = strtrim (bad);
  if (~isempty (bad))
    error ('make_modules:unsafeFlags', ...
           ['make_modules: the compiler flags hold %s, which changes results; remove it from ' ...
            'CXXFLAGS and run make_modules again.'], bad);
  end
end

% MATLAB on the platform target.arch with the compiler target.compiler: the mex flags and the
% module files' extension.  Linux and macOS take GCC or Clang (Xcode), Windows MinGW-w64, the
% one free compiler there whose switch against fused multiply-add is the same as GCC's.  The
% flags extend mex's own CXXFLAGS variable, which is the compiler flags' variable for GCC,
% Clang and MinGW-w64 alike (COMPFLAGS is Microsoft's compiler's).
function [flags, ext] = matlab_flags (target)
  exts = struct ('glnxa64', 'mexa64', 'maci64', 'mexmaci64', 'maca64', 'mexmaca64', 'win64', 'mexw64');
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
              'fused into one rounding is known and tested, and Microsoft''s compiler''s is not, ' ...
              'so without it the results would not be bit-identical.  Use %s.'], cc(1).Name, mingw);
    end
  elseif (isempty (regexp (id, '(gcc|g\+\+|clang|xcode)', 'once')))
    error ('make_modules:unknownCompiler', ...
           ['make_modules: the selected C++ compiler (%s) is neither GCC nor Clang, and ' ...
            'make_modules does not know its switch that keeps a*b+c from being fused into one ' ...
            'rounding; without it the results are not bit-identical.  Select GCC or Clang with ' ...
            '"mex -setup C++".'], cc(1).Name);
  end
  check_user_flags (getenv ('CXXFLAGS'));
  flags = {'-largeArrayDims', 'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math'};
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

function octave_chol (mode, varargin)
% OCTAVE_CHOL  conechol against Octave's chol, as users call them, in one Octave session.
%   octave_chol ('measure', moddir, outfile)
%     Times conechol (from moddir) and chol on the same real positive definite blocks:
%     one block of order 256, 512, 1024, 2048 and 4096, factored by conechol without
%     pivoting (three outputs) and with it (four), against chol on the same matrix; and
%     1000 blocks of order 8 and of order 16, one conechol call on all of them against chol
%     in a loop over the blocks.  For each single block, the same conechol call on the block
%     negated is timed beside them: its first pivot fails at once, so the call does everything
%     but the factor (the checks, the output of the same size, its return to Octave), which
%     bounds how much faster than chol any call returning that output can be.  The calls are
%     interleaved, sample by sample, and each time is the best of 5 samples (a sample repeats
%     the call until it lasts about 20 ms).  Every result is checked once before it is timed.
%     Writes one line per workload to outfile: workload, conechol seconds, chol seconds and,
%     for the single blocks, the negated call's seconds (tab-separated), after lines of the form
%     "meta <tab> key <tab> value" describing the session.  The thread counts are those the
%     session was started with: OPENBLAS_NUM_THREADS (chol) and OMP_NUM_THREADS (conechol).
%   octave_chol ('table', file1, fileT, docfile)
%     Prints the table of a one-thread session (file1) beside a T-thread one (fileT) and writes
%     it into docfile between the lines <!-- octave-table --> and <!-- /octave-table -->
%     (appended with a heading when they are missing).
  switch mode
    case 'measure'
      measure (varargin{:});
    case 'table'
      printTable (varargin{:});
    otherwise
      error ('octave_chol: unknown mode %s', mode);
  end
end

function measure (moddir, outfile)
  addpath (moddir);
  f = fopen (outfile, 'w');
  if (f < 0)
    error ('octave_chol: cannot write %s', outfile);
  end
  meta = {'openblas', getenv('OPENBLAS_NUM_THREADS'); 'omp', getenv('OMP_NUM_THREADS');
          'octave', version(); 'blas', version('-blas'); 'load', loadavg()};
  for i = 1:rows (meta)
    fprintf (f, 'meta\t%s\t%s\n', meta{i, :});
  end
  for n = [256 512 1024 2048 4096]
    d = oneBlock (n);
    t = race ({'conechol', 'chol', 'conechol-nofactor'}, d);
    record (f, sprintf ('one block of order %d', n), t);
    t = race ({'conechol-pivot', 'chol', 'conechol-pivot-nofactor'}, d);
    record (f, sprintf ('one block of order %d, conechol pivoting', n), t);
    clear d;
  end
  for n = [8 16]
    d = manyBlocks (n, 1000);
    t = race ({'conechol', 'chol-loop'}, d);
    record (f, sprintf ('1000 blocks of order %d (chol in a loop)', n), t);
  end
  fclose (f);
end

% t: conechol's, chol's and, when there, the call without the factor's seconds.
function record (f, label, t)
  fprintf (f, '%s', label);
  fprintf (f, '\t%.9g', t);
  fprintf (f, '\n');
  printf ('%-45s conechol %10.4f ms   chol %10.4f ms', label, 1e3 * t(1), 1e3 * t(2));
  if (numel (t) > 2)
    printf ('   without the factor %10.4f ms', 1e3 * t(3));
  end
  printf ('\n');
  fflush (stdout);
end

function s = loadavg ()
  s = strtrim (fileread ('/proc/loadavg'));
end

% A real positive definite block of order n, full: random entries in [-1, 1] off the diagonal
% and a diagonal that dominates them (built in O(n^2), like the C++ benchmark's blocks).
function A = definite (n, seed)
  rand ('state', seed);
  B = 2 * rand (n) - 1;
  A = triu (B, 1);
  A = A + A';
  A(1:n+1:end) = 2 * n + (2 * rand (n, 1) - 1);
end

function d = oneBlock (n)
  d.A = definite (n, 17 + n);
  d.x = d.A(:);
  d.xf = -d.x;
  d.K = struct ('l', 0, 'q', 0, 's', n);
  d.n = n;
  d.C = {};
  % conechol's factor (upper triangle of its block) is chol's up to rounding, and the pivoted
  % one factors A(p, p): checked on a few columns of R'*R, which costs O(n^2).
  R = chol (d.A);
  [~, U, ok] = conechol (d.x, d.K);
  U = triu (reshape (U, n, n));
  check (ok == 1 && norm (U - R, 'fro') <= 1e-12 * norm (R, 'fro'), n, 'factor');
  [~, U, ok, p] = conechol (d.x, d.K);
  U = triu (reshape (U, n, n));
  cols = unique (round (linspace (1, n, 8)));
  Ap = d.A(p, p);
  check (ok == 1 && isequal (sort (p(:))', 1:n) && ...
         norm (U' * U(:, cols) - Ap(:, cols), 'fro') <= 1e-12 * norm (Ap(:, cols), 'fro'), ...
         n, 'pivoted factor');
  [~, ~, ok] = conechol (d.xf, d.K);
  check (ok == 0, n, 'failing first pivot');
end

function d = manyBlocks (n, count)
  d.C = cell (1, count);
  for b = 1:count
    d.C{b} = definite (n, 1000 * n + b);
  end
  d.x = cell2mat (cellfun (@(A) A(:), d.C, 'UniformOutput', false)');
  d.K = struct ('l', 0, 'q', 0, 's', repmat (n, 1, count));
  d.n = n;
  [~, U, ok] = conechol (d.x, d.K);
  last = triu (reshape (U(end-n*n+1:end), n, n));
  R = chol (d.C{end});
  check (ok == 1 && norm (last - R, 'fro') <= 1e-12 * norm (R, 'fro'), n, 'run of blocks');
end

function check (good, n, what)
  if (! good)
    error ('octave_chol: conechol''s %s of order %d does not match chol', what, n);
  end
end

% Best of 5 interleaved samples of each call kind; each sample repeats its call often enough to
% last about 20 ms (tic/toc and the loop then cost nothing measurable).
function t = race (kinds, d)
  r = cellfun (@(k) reps (k, d), kinds);
  t = inf (1, numel (kinds));
  for s = 1:5
    for i = 1:numel (kinds)
      t(i) = min (t(i), sample (kinds{i}, r(i), d));
    end
  end
end

function r = reps (kind, d)
  t = sample (kind, 1, d);
  r = max (1, ceil (0.02 / max (t, 1e-6)));
end

% The calls are written out, so that each asks for exactly the outputs a user asks for.  A kind
% ending in -nofactor makes the same call on the block negated.
function t = sample (kind, r, d)
  x = d.x;
  if (numel (kind) > 9 && strcmp (kind(end-8:end), '-nofactor'))
    x = d.xf;
    kind = kind(1:end-9);
  end
  t0 = tic ();
  switch kind
    case 'conechol'
      for i = 1:r
        [~, U, ok] = conechol (x, d.K);
      end
    case 'conechol-pivot'
      for i = 1:r
        [~, U, ok, p] = conechol (x, d.K);
      end
    case 'chol'
      for i = 1:r
        R = chol (d.A);
      end
    case 'chol-loop'
      C = d.C;
      for i = 1:r
        for b = 1:numel (C)
          R = chol (C{b});
        end
      end
  end
  t = toc (t0) / r;
end

% tf: the call without the factor, NaN for the workloads without one.
function [labels, tc, tk, tf, meta] = readResults (file)
  labels = {};
  tc = [];
  tk = [];
  tf = [];
  meta = struct ();
  f = fopen (file, 'r');
  if (f < 0)
    error ('octave_chol: cannot read %s', file);
  end
  while (true)
    s = fgetl (f);
    if (! ischar (s))
      break;
    end
    c = strsplit (s, "\t");
    if (strcmp (c{1}, 'meta'))
      meta.(c{2}) = strjoin (c(3:end), "\t");
    else
      labels{end+1} = c{1};
      tc(end+1) = str2double (c{2});
      tk(end+1) = str2double (c{3});
      tf(end+1) = NaN;
      if (numel (c) > 3)
        tf(end) = str2double (c{4});
      end
    end
  end
  fclose (f);
end

function s = ms (t)
  if (t >= 0.1)
    s = sprintf ('%.0f ms', 1e3 * t);
  elseif (t >= 0.01)
    s = sprintf ('%.1f ms', 1e3 * t);
  else
    s = sprintf ('%.3f ms', 1e3 * t);
  end
end

function printTable (file1, fileT, docfile)
  [labels, c1, k1, ~, m1] = readResults (file1);
  [labelsT, cT, kT, fT, mT] = readResults (fileT);
  if (! isequal (labels, labelsT))
    error ('octave_chol: %s and %s hold different workloads', file1, fileT);
  end
  T = mT.openblas;
  cpu = '?';
  info = fileread ('/proc/cpuinfo');
  tok = regexp (info, 'model name\s*:\s*([^\n]*)', 'tokens', 'once');
  if (! isempty (tok))
    cpu = strtrim (tok{1});
  end
  [~, cpus] = system ('env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc');
  % version ('-blas') gives OpenBLAS's whole build configuration: its version is enough here.
  blas = m1.blas;
  tok = regexp (blas, 'OpenBLAS (\d+(?:\.\d+)*)', 'tokens', 'once');
  if (! isempty (tok))
    blas = ['OpenBLAS ' tok{1}];
  end
  out = {};
  out{end+1} = sprintf (['Measured on %s on %s, %s CPUs, with GNU Octave %s and %s. Each time ' ...
                         'is per call, the best of 5; conechol and chol were timed in turn on ' ...
                         'the same matrices. The 1-thread columns come from one Octave session ' ...
                         'started with OMP_NUM_THREADS = OPENBLAS_NUM_THREADS = 1 (the thread ' ...
                         'counts of conechol and of chol), the %s-thread columns from a second ' ...
                         'session with both = %s. chol/conechol is chol''s time over ' ...
                         'conechol''s (above 1, conechol is faster), %s/1 the speed-up of %s ' ...
                         'threads over one. "Without the factor" is the same conechol call on ' ...
                         'the block negated, timed in the %s-thread session beside the others: ' ...
                         'its first pivot fails at once, so it costs what the call costs apart ' ...
                         'from the factor, mostly Octave taking over the output; chol over it ' ...
                         'is the most that chol/conechol could be for any call that returns ' ...
                         'that output. The machine is shared with other jobs: the average ' ...
                         'number of running jobs over the minute before each session was %s ' ...
                         'and %s.'], ...
                        datestr (now (), 'yyyy-mm-dd'), cpu, strtrim (cpus), m1.octave, blas, ...
                        T, T, T, T, T, strtok (m1.load), strtok (mT.load));
  out{end+1} = '';
  out{end+1} = sprintf (['| workload | conechol, 1 thread | chol, 1 thread | chol/conechol | ' ...
                         'conechol, %s threads | chol, %s threads | chol/conechol | ' ...
                         'conechol %s/1 | chol %s/1 | without the factor, %s threads | ' ...
                         'chol/without the factor |'], T, T, T, T, T);
  out{end+1} = '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|';
  for i = 1:numel (labels)
    nofac = '';
    bound = '';
    if (! isnan (fT(i)))
      nofac = ms (fT(i));
      bound = sprintf ('%.2f', kT(i) / fT(i));
    end
    out{end+1} = sprintf ('| %s | %s | %s | %.2f | %s | %s | %.2f | %.2f | %.2f | %s | %s |', ...
                          labels{i}, ms (c1(i)), ms (k1(i)), k1(i) / c1(i), ms (cT(i)), ...
                          ms (kT(i)), kT(i) / cT(i), c1(i) / cT(i), k1(i) / kT(i), nofac, bound);
  end
  block = strjoin (out, "\n");
  printf ('%s\n', block);

  mark1 = '<!-- octave-table -->';
  mark2 = '<!-- /octave-table -->';
  doc = fileread (docfile);
  a = strfind (doc, mark1);
  b = strfind (doc, mark2);
  if (isempty (a) || isempty (b) || b(1) < a(1))
    doc = sprintf ('%s\n## conechol against chol in Octave\n\n%s\n%s\n%s\n', doc, mark1, block, ...
                   mark2);
  else
    doc = [doc(1:a(1)+numel(mark1)-1) "\n" block "\n" doc(b(1):end)];
  end
  f = fopen (docfile, 'w');
  if (f < 0)
    error ('octave_chol: cannot write %s', docfile);
  end
  fputs (f, doc);
  fclose (f);
end

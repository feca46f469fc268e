function octave_threads (moddir, outfile, threads, orders, samples, lengths)
% OCTAVE_THREADS  The modules on T threads against one thread, in one Octave session.
%   octave_threads (moddir, outfile, threads, orders, samples, lengths)
%     Times, with the modules in moddir: conechol on one block of each order in ORDERS
%     (default 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096), real and complex
%     (Hermitian), without pivoting (three outputs) and with it (four); and lorwmul and
%     lordirv on one Lorentz block, and ddsum on arrays, of each length in LENGTHS (default
%     2^17, 2^19, 2^20, 2^22).  Each sample of a workload is taken once with OMP_NUM_THREADS = 1
%     and once with OMP_NUM_THREADS = THREADS (default 8), set in this session right before
%     the call (the modules read it at every call), the two alternating, so that both see the
%     same machine; each time is the best of SAMPLES (default 6).  A sample repeats the call
%     until it lasts about 50 ms.  The results of the two thread counts are checked to be the
%     same bits first.  Writes one tab-separated line per workload to OUTFILE (workload,
%     one-thread seconds, T-thread seconds) and prints the table.
  if (nargin < 3 || isempty (threads))
    threads = 8;
  end
  if (nargin < 4 || isempty (orders))
    orders = [256 384 512 768 1024 1536 2048 3072 4096];
  end
  if (nargin < 5 || isempty (samples))
    samples = 6;
  end
  if (nargin < 6)
    lengths = 2 .^ [17 19 20 22];
  end
  addpath (moddir);
  old = getenv ('OMP_NUM_THREADS');
  f = fopen (outfile, 'w');
  if (f < 0)
    error ('octave_threads: cannot write %s', outfile);
  end
  printf ('%-34s %12s %12s %8s\n', 'workload', '1 thread', sprintf ('%d threads', threads), 'T/1');
  for n = orders
    for complex = [false true]
      [x, K] = block (n, complex);
      kind = ifelse (complex, 'complex', 'real');
      race (f, threads, samples, sprintf ('n = %d %s', n, kind), ...
            @() conecholOut (x, K, 3));
      race (f, threads, samples, sprintf ('n = %d %s, pivoting', n, kind), ...
            @() conecholOut (x, K, 4));
      clear x;
    end
  end
  for m = lengths
    rand ('state', 7);
    p = [2 * sqrt(m); 2 * rand(m - 1, 1) - 1];
    s = sqrt (p(1)^2 - sum (p(2:end).^2));
    z = 2 * rand (m, 1) - 1;
    lam = [1; 3];
    K = struct ('q', m);
    race (f, threads, samples, sprintf ('lorwmul, one block of %d', m), ...
          @() {lorwmul(p, s, z, K)});
    race (f, threads, samples, sprintf ('lordirv, one block of %d', m), ...
          @() lordirvOut (p, s, z, lam, K));
    h = 2 * rand (m, 1) - 1;
    race (f, threads, samples, sprintf ('ddsum, %d elements', m), ...
          @() ddsumOut (h, h * 1e-17, z));
  end
  fclose (f);
  setenv ('OMP_NUM_THREADS', old);
end

function r = ifelse (c, a, b)
  if (c)
    r = a;
  else
    r = b;
  end
end

% The outputs a user asks for, as a cell: conechol with nout outputs, lordirv and ddsum with
% all of theirs.
function out = conecholOut (x, K, nout)
  out = cell (1, nout);
  [out{:}] = conechol (x, K);
end
function out = lordirvOut (p, s, z, lam, K)
  out = cell (1, 3);
  [out{:}] = lordirv (p, 2 * s, p, s, z, lam, 2, K);
end
function out = ddsumOut (h, l, y)
  out = cell (1, 2);
  [out{:}] = ddsum (h, l, y);
end

% A positive definite block of order n as conechol takes it (complex: the real parts, then
% the imaginary parts), with its K.
function [x, K] = block (n, complex)
  rand ('state', 31 + n);
  B = 2 * rand (n) - 1;
  A = triu (B, 1);
  A = A + A';
  A(1:n+1:end) = 2 * n + (2 * rand (n, 1) - 1);
  if (complex)
    C = triu (2 * rand (n) - 1, 1);
    C = C - C.';
    x = [A(:); C(:)];
    K = struct ('s', n, 'rsdpN', 0);
  else
    x = A(:);
    K = struct ('s', n);
  end
end

% Best of `samples` interleaved samples of call() on one thread and on `threads`, after
% checking that both give the same outputs.
function race (f, threads, samples, label, call)
  setenv ('OMP_NUM_THREADS', '1');
  a = call ();
  setenv ('OMP_NUM_THREADS', sprintf ('%d', threads));
  b = call ();
  if (! isequaln (a, b))
    error ('octave_threads: %s: %d threads do not give the one-thread result', label, threads);
  end
  setenv ('OMP_NUM_THREADS', '1');
  t = sample (call, 1);
  r = max (1, ceil (0.05 / max (t, 1e-6)));
  t1 = inf;
  tT = inf;
  for s = 1:samples
    setenv ('OMP_NUM_THREADS', '1');
    t1 = min (t1, sample (call, r));
    setenv ('OMP_NUM_THREADS', sprintf ('%d', threads));
    tT = min (tT, sample (call, r));
  end
  fprintf (f, '%s\t%.9g\t%.9g\n', label, t1, tT);
  printf ('%-34s %9.3f ms %9.3f ms %8.2f\n', label, 1e3 * t1, 1e3 * tT, t1 / tT);
  fflush (stdout);
end

function t = sample (call, r)
  t0 = tic ();
  for i = 1:r
    out = call ();
  end
  t = toc (t0) / r;
end

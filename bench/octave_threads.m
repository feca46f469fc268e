function octave_threads (moddir, outfile, threads, orders, samples)
% OCTAVE_THREADS  conechol on T threads against one thread, in one Octave session.
%   octave_threads (moddir, outfile, threads, orders, samples)
%     Times conechol (from moddir) on one block of each order in ORDERS (default 256, 384,
%     512, 768, 1024, 1536, 2048, 3072, 4096): real and complex (Hermitian), without pivoting
%     (three outputs) and with it (four).  Each sample of a workload is taken once with
%     OMP_NUM_THREADS = 1 and once with OMP_NUM_THREADS = THREADS (default 8), set in this
%     session right before the call (conechol reads it at every call), the two alternating, so
%     that both see the same machine; each time is the best of SAMPLES (default 6).  A sample
%     repeats the call until it lasts about 50 ms.  The results of the two thread counts are
%     checked to be the same bits first.  Writes one tab-separated line per workload to
%     OUTFILE (order, kind, one-thread seconds, T-thread seconds) and prints the table.
  if (nargin < 3 || isempty (threads))
    threads = 8;
  end
  if (nargin < 4 || isempty (orders))
    orders = [256 384 512 768 1024 1536 2048 3072 4096];
  end
  if (nargin < 5 || isempty (samples))
    samples = 6;
  end
  addpath (moddir);
  old = getenv ('OMP_NUM_THREADS');
  f = fopen (outfile, 'w');
  if (f < 0)
    error ('octave_threads: cannot write %s', outfile);
  end
  printf ('%-28s %12s %12s %8s\n', 'workload', '1 thread', sprintf ('%d threads', threads), ...
          'T/1');
  for n = orders
    for complex = [false true]
      [x, K] = block (n, complex);
      for pivot = [false true]
        kind = sprintf ('%s%s', ifelse (complex, 'complex', 'real'), ...
                        ifelse (pivot, ', pivoting', ''));
        same (x, K, pivot, threads);
        r = reps (x, K, pivot);
        t1 = inf;
        tT = inf;
        for s = 1:samples
          setenv ('OMP_NUM_THREADS', '1');
          t1 = min (t1, sample (x, K, pivot, r));
          setenv ('OMP_NUM_THREADS', sprintf ('%d', threads));
          tT = min (tT, sample (x, K, pivot, r));
        end
        fprintf (f, '%d\t%s\t%.9g\t%.9g\n', n, kind, t1, tT);
        printf ('n = %-5d %-18s %10.3f ms %10.3f ms %8.2f\n', n, kind, 1e3 * t1, 1e3 * tT, ...
                t1 / tT);
        fflush (stdout);
      end
      clear x;
    end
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

function same (x, K, pivot, threads)
  setenv ('OMP_NUM_THREADS', '1');
  a = cell (1, 4);
  [a{1:3 + pivot}] = conechol (x, K);
  setenv ('OMP_NUM_THREADS', sprintf ('%d', threads));
  b = cell (1, 4);
  [b{1:3 + pivot}] = conechol (x, K);
  if (! isequal (a, b) || a{3} != 1)
    error ('octave_threads: %d threads do not give the one-thread result', threads);
  end
end

function r = reps (x, K, pivot)
  setenv ('OMP_NUM_THREADS', '1');
  t = sample (x, K, pivot, 1);
  r = max (1, ceil (0.05 / max (t, 1e-6)));
end

% The calls are written out, so that each asks for exactly the outputs a user asks for.
function t = sample (x, K, pivot, r)
  t0 = tic ();
  if (pivot)
    for i = 1:r
      [d, U, ok, p] = conechol (x, K);
    end
  else
    for i = 1:r
      [d, U, ok] = conechol (x, K);
    end
  end
  t = toc (t0) / r;
end

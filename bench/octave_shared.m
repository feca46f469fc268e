function octave_shared (moddir, outfile, orders, seconds)
% OCTAVE_SHARED  One of several Octave processes that share a few cores: times conechol calls.
%   octave_shared (moddir, outfile, orders, seconds)
%     For each order in ORDERS (default 1024 and 2048), real blocks without and with pivoting,
%     calls conechol (from moddir) again and again for about SECONDS seconds (default 3) and
%     writes the median time of one call to OUTFILE, one tab-separated line per workload
%     (order, kind, seconds, calls).  scripts/bench_shared.sh starts several such processes
%     at once on the same cores, with OMP_NUM_THREADS as it sets it, so that their calls
%     compete for the cores as the calls of a user's parallel jobs would.
  if (nargin < 3 || isempty (orders))
    orders = [1024 2048];
  end
  if (nargin < 4 || isempty (seconds))
    seconds = 3;
  end
  addpath (moddir);
  f = fopen (outfile, 'w');
  for n = orders
    rand ('state', 31 + n);
    B = 2 * rand (n) - 1;
    A = triu (B, 1);
    A = A + A';
    A(1:n+1:end) = 2 * n + (2 * rand (n, 1) - 1);
    x = A(:);
    K = struct ('s', n);
    for pivot = [false true]
      t = [];
      t0 = tic ();
      while (toc (t0) < seconds || numel (t) < 3)
        t1 = tic ();
        if (pivot)
          [d, U, ok, p] = conechol (x, K);
        else
          [d, U, ok] = conechol (x, K);
        end
        t(end+1) = toc (t1);
      end
      kinds = {'real', 'real, pivoting'};
      fprintf (f, '%d\t%s\t%.9g\t%d\n', n, kinds{pivot + 1}, median (t), numel (t));
    end
  end
  fclose (f);
end

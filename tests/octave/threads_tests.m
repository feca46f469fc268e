## conechol shares large blocks among threads, lorwmul and lordirv the tails of long Lorentz
## blocks, and ddsum long arrays (at most OMP_NUM_THREADS when set, and never more than the
## CPUs the process may run on), with the same bits for every count; the threads end with each
## call, so clearing a module and loading it again is safe at any time.

%!function restore_threads (old)
%!  if (isempty (old))
%!    unsetenv ("OMP_NUM_THREADS");
%!  else
%!    setenv ("OMP_NUM_THREADS", old);
%!  endif
%!endfunction

%!test
%! old = getenv ("OMP_NUM_THREADS");
%! unwind_protect
%!   rand ("seed", 3);
%!   ## Orders from which both blocks are factored on threads, pivoted or not.
%!   n = 1030;
%!   G = rand (n) - 0.5;
%!   A = G' * G / n + eye (n);
%!   m = 800;
%!   G = rand (m) - 0.5;
%!   H = complex (G' * G, G' * (rand (m) - 0.5) - (rand (m) - 0.5)' * G);
%!   H = (H + H') / (2 * m) + eye (m);
%!   x = [A(:); real(H(:)); imag(H(:))];
%!   K = struct ("s", [n m], "rsdpN", 1);
%!   ## Passing, and with the large real block failing in its fourth tile (the complex block
%!   ## then left as it was copied).
%!   bad = x;
%!   bad(301 + 300 * n) = -1;
%!   inputs = {x, 1; bad, 0};
%!   for c = 1:2
%!   [xs, passes] = inputs{c, :};
%!   for nout = [3 4]
%!     want = {};
%!     for threads = {"1", "3", "8"}
%!       setenv ("OMP_NUM_THREADS", threads{1});
%!       out = cell (1, nout);
%!       [out{:}] = conechol (xs, K);
%!       assert (out{3}, passes);
%!       if (isempty (want))
%!         want = out;
%!       else
%!         for i = 1:nout
%!           assert (isequal (typecast (out{i}, "uint64"), typecast (want{i}, "uint64")), ...
%!                   sprintf ("output %d with %s threads", i, threads{1}));
%!         endfor
%!       endif
%!       clear conechol   # unloading between calls leaves no thread behind
%!     endfor
%!   endfor
%!   endfor
%! unwind_protect_cleanup
%!   restore_threads (old);
%! end_unwind_protect

%!test
%! old = getenv ("OMP_NUM_THREADS");
%! unwind_protect
%!   rand ("seed", 4);
%!   n = 2^19 + 1001;                       # long enough to be shared out
%!   K = struct ("l", 2, "q", [4 n 3]);
%!   len = 4 + n + 3;
%!   p = rand (2 + len, 1) - 0.5;  r = rand (2 + len, 1) - 0.5;
%!   q = rand (len, 1) - 0.5;  z = rand (len, 1) - 0.5;
%!   s = rand (3, 1) + 0.5;  a = rand (3, 1) + 0.5;  sigma = rand (3, 1) + 0.5;
%!   delta = rand (3, 1) + 0.5;
%!   lambda = [rand(2, 1); 1; 2; 1; 3; 2; 1];   # the long block's direction is computed
%!   want = {};
%!   for threads = {"1", "3", "8"}
%!     setenv ("OMP_NUM_THREADS", threads{1});
%!     out = cell (1, 6);
%!     out{1} = lorwmul (p, s, z, K);
%!     [out{2:4}] = lordirv (p, a, r, sigma, q, lambda, delta, K);
%!     [out{5:6}] = ddsum (p, r, q([1:end 1:2]));   # long enough to be shared out too
%!     if (isempty (want))
%!       want = out;
%!     else
%!       for i = 1:6
%!         assert (isequal (typecast (out{i}, "uint64"), typecast (want{i}, "uint64")), ...
%!                 sprintf ("output %d with %s threads", i, threads{1}));
%!       endfor
%!     endif
%!     clear lorwmul lordirv ddsum   # unloading between calls leaves no thread behind
%!   endfor
%! unwind_protect_cleanup
%!   restore_threads (old);
%! end_unwind_protect

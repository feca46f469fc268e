function varargout = lordirv (varargin)
%LORDIRV  Lorentz scaled blocks, their roots and frame directions, block by block.
%   v = lordirv(p, a, r, sigma, q, lambda, delta, K)
%   [v, w] = lordirv(p, a, r, sigma, q, lambda, delta, K)
%   [v, w, e] = lordirv(p, a, r, sigma, q, lambda, delta, K)
%
%   For every Lorentz block i, with b(i) = a(i)/delta(i):
%     w_i = P(r_i^(1/2)) q_i when sigma(i) is the determinant root of r_i
%           (the same map as lorwmul, by another formula: the two are not
%           equal bit for bit),
%     e(i) = sigma(i)*b(i), the determinant root of w_i when b(i) is that of
%           q_i,
%     v_i  = z2/(l2 - l1) = z2/(sqrt(2)*|z2|) when lambda's pair (l1, l2)
%           for block i holds the eigenvalues l1 < l2 of
%           z = P(w_i^(-1/2)) P(r_i^(1/2)) p_i: the tail of the Jordan-frame
%           vector of z for its larger eigenvalue.  When l1 >= l2, v_i = 0.
%   The formulas are evaluated whatever the inputs; they carry the meaning
%   above only when r_i and q_i lie inside the cone and sigma, b and lambda
%   are what they stand for.
%
%   Inputs
%     p       real full double vector laid out by K, at least K.l + sum(K.q)
%             elements; its first K.l entries are skipped.
%     a       numel(K.q) elements, one per Lorentz block.
%     r       like p: K.l + sum(K.q) elements, linear part skipped.
%     sigma   numel(K.q) elements.
%     q       Lorentz-part vector, sum(K.q) elements, block 1 from q(1).
%     lambda  K.l + 2*numel(K.q) elements: the first K.l are skipped, then
%             one pair (l1, l2) per Lorentz block.
%     delta   numel(K.q) elements.
%     K       cone structure.  Uses l and q; its other fields do not change the result:
%             K.r and K.s must be real double arrays and K.rsdpN at most
%             numel(K.s), since they are read, and K.f may hold anything.
%             Nothing is skipped for K.f.  For the precomputed fields see
%             below.  Field names are case-sensitive: a field whose name
%             differs only in case from one that is read (K.Q, K.RsdpN) is
%             refused unless that field is there too; any other field is
%             left alone.
%   All inputs are real full double arrays.
%
%   Outputs
%     v   (sum(K.q) - numel(K.q))-by-1: n - 1 entries for a block of size n.
%     w   sum(K.q)-by-1, laid out like q.
%     e   numel(K.q)-by-1.
%
%   Precomputed fields of K
%     K.rLen, K.hLen, K.qMaxn, K.rMaxn, K.hMaxn and K.blkstart (defined in
%     "help conechol") are read only when all six are present.  Of them only
%     blkstart's Lorentz part is used here, and only it is checked: blkstart
%     must then be a real double array of at least numel(K.q) + numel(K.s) + 2
%     entries, and its Lorentz part, blkstart(numel(K.q)+2) - blkstart(1)
%     entries, a count of at least sum(K.q).  The five scalars and blkstart's
%     PSD parts are not used and may hold anything.  The Lorentz part takes
%     the place of sum(K.q) in the sizes above: with exact fields nothing
%     changes; with a larger part the inputs must be that much longer and v
%     and w are that much longer, their entries past the blocks being 0.
%
%   Cone structure K and vector layout
%     K.l   linear entries at the front of p, r and lambda
%     K.q   Lorentz block sizes, each at least 1 (K.q = 0: none)
%     p = r = [linear (K.l) | Lorentz 1 (K.q(1)) | Lorentz 2 | ... | PSD part]
%     q = w = [Lorentz 1 | Lorentz 2 | ...]
%
%   Threads.  The tails of a very long Lorentz block (hundreds of thousands
%   of entries) are shared among threads; other calls run on one thread.  The
%   results are the same bits for every thread count.  A call uses at most
%   the smallest of: OMP_NUM_THREADS, when that environment variable holds a
%   positive count (read at every call); in MATLAB, maxNumCompThreads; and
%   the CPUs the process may run on (its affinity mask, as taskset, a
%   cluster job or a container sets it, and on Linux its cgroup CPU quota),
%   never the machine's total count.  MATLAB's parfor workers take one thread
%   each (maxNumCompThreads is 1 there).  When several Octave or MATLAB
%   processes run at once, set one thread in each:
%   setenv('OMP_NUM_THREADS', '1').  A cluster job's CPU allocation is
%   honoured without a setting.  The threads end before the call returns, so
%   "clear lordirv" is safe at any time.  Where threads start and how many a
%   call takes: docs/performance.md of the project.
%
%   Example
%     K = struct('q', 3);
%     id = [sqrt(2); 0; 0];            % the identity block: w = q, z = p
%     p = [5; 3; 4];                   % eigenvalues 0 and 10/sqrt(2)
%     [v, w, e] = lordirv(p, 1, id, 1, id, [0; 10/sqrt(2)], 1, K)
%                                      % v = [3; 4]/(5*sqrt(2)), w = id, e = 1
%
%   Bad arguments raise an error with the identifier lordirv:<reason>, the
%   message naming the argument and what it received:
%     nargin, nargout  not 8 inputs, or more than 3 outputs; the message
%                      shows the call form
%     notDouble        an input before K is not a real full double array
%     notStruct        K is not a struct
%     badCone          a field of K that is used breaks the rules above, or
%                      a field name differs from a used one only in case
%     tooShort         an input before K is shorter than K needs
%
%   See also LORWMUL, LORNEGROOT, CONECHOL.

  error ('lordirv:notBuilt', ...
         'lordirv is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

## Tests (Octave): per Lorentz block the scaled block w, e = sigma.*(a./delta) and the
## direction v, against the formulas evaluated in their written order.

## The formulas with plain loops, in their written order.  K carries only l and q.
%!function [v, w, e] = dirv_oracle (p, a, r, sigma, q, lambda, delta, K)
%!  s2 = 1.4142135623730951;
%!  lN = 0;
%!  if (isfield (K, "l"))
%!    lN = fix (K.l(1));
%!  endif
%!  n = fix (K.q(:));
%!  if (numel (n) == 1 && n == 0)
%!    n = zeros (0, 1);
%!  endif
%!  qN = numel (n);
%!  v = zeros (sum (n) - qN, 1);
%!  w = zeros (sum (n), 1);
%!  e = zeros (qN, 1);
%!  b = zeros (qN, 1);
%!  for i = 1:qN
%!    b(i) = a(i) / delta(i);
%!  endfor
%!  for i = 1:qN
%!    e(i) = sigma(i) * b(i);
%!  endfor
%!  at = 0;
%!  vat = 0;
%!  for i = 1:qN
%!    ni = n(i);
%!    pi_ = p(lN + at + (1:ni));
%!    ri = r(lN + at + (1:ni));
%!    qi = q(at + (1:ni));
%!    f = sigma(i) * s2 + ri(1);
%!    d = 0;
%!    for j = 1:ni
%!      d = d + ri(j) * qi(j);
%!    endfor
%!    w0 = d / s2;
%!    rho = (w0 + sigma(i) * qi(1)) / f;
%!    w(at + 1) = w0;
%!    for j = 2:ni
%!      w(at + j) = sigma(i) * qi(j) + rho * ri(j);
%!    endfor
%!    l1 = lambda(lN + 2 * i - 1);
%!    l2 = lambda(lN + 2 * i);
%!    if (! (l1 >= l2))
%!      c = w0;
%!      t = e(i) * s2 + c;
%!      g = 0;
%!      for j = 1:ni
%!        g = g + ri(j) * pi_(j);
%!      endfor
%!      g = g / s2;
%!      h = (l1 + l2) / s2;
%!      m = qi(1);
%!      o = pi_(1);
%!      beta = (e(i) * h + g) / t;
%!      gam = (g * (b(i) * s2 - m) + (c * (o - h * b(i)) + (o * s2 - h * m) * e(i))) / (t * f);
%!      D = (l2 - l1) * b(i);
%!      for j = 2:ni
%!        v(vat + j - 1) = (gam * ri(j) + (pi_(j) - beta * qi(j))) / D;
%!      endfor
%!    endif
%!    at = at + ni;
%!    vat = vat + ni - 1;
%!  endfor
%!endfunction

%!function ok = samebits (a, b)
%!  ok = isequal (size (a), size (b)) ...
%!       && isequal (typecast (a(:), "uint64"), typecast (b(:), "uint64"));
%!endfunction

## Random inputs for blocks of sizes n after a linear part of lN entries.
%!function [p, a, r, sigma, q, lambda, delta] = dirv_inputs (lN, n)
%!  qN = numel (n);
%!  N = sum (n);
%!  p = rand (lN + N, 1) - 0.5;
%!  r = rand (lN + N, 1) - 0.5;
%!  q = rand (N, 1) - 0.5;
%!  a = rand (qN, 1) + 0.5;
%!  sigma = rand (qN, 1) + 0.5;
%!  delta = rand (qN, 1) + 0.5;
%!  lambda = rand (lN + 2 * qN, 1);
%!  lambda(lN + 2:2:end) = lambda(lN + 1:2:end) + 0.5 + rand (qN, 1);
%!endfunction

## One block of 3: the worked evaluation.
%!test
%! K.q = 3;
%! in = {[1; 2; 3], 2, [3; 0.5; 0.2], 1.5, [2; 0.1; 0.3], [1; 2], 3};
%! [v, w, e] = lordirv (in{:}, K);
%! [v0, w0, e0] = dirv_oracle (in{:}, K);
%! assert (samebits (v, v0));
%! assert (samebits (w, w0));
%! assert (samebits (e, e0));
%! assert (e, 1.5 * (2 / 3));
%! assert (w(1), (3 * 2 + 0.5 * 0.1 + 0.2 * 0.3) / sqrt (2), eps);

## No Lorentz blocks: empty outputs; only the linear parts of p, r and lambda are needed.
%!test
%! K.l = 4;
%! K.q = 0;
%! x = NaN (4, 1);
%! [v, w, e] = lordirv (x, [], x, [], [], x, [], K);
%! assert (size (v), [0 1]);
%! assert (size (w), [0 1]);
%! assert (size (e), [0 1]);

## Linear part of 2 in p, r, lambda; q from entry 1; a size of 3.9 is 3; a block of size 1;
## lambda1 = lambda2 and lambda1 > lambda2 give zeros; a NaN in lambda gives NaN.
%!test
%! rand ("seed", 3);
%! K = struct ("l", 2, "q", [3.9 1 4 4 4 2]);
%! [p, a, r, sigma, q, lambda, delta] = dirv_inputs (2, [3 1 4 4 4 2]);
%! lambda(2 + (7:8)) = [0.7 0.7];
%! lambda(2 + (9:10)) = [0.9 0.1];
%! lambda(2 + 11) = NaN;
%! [v, w, e] = lordirv (p, a, r, sigma, q, lambda, delta, K);
%! [v0, w0, e0] = dirv_oracle (p, a, r, sigma, q, lambda, delta, K);
%! assert (samebits (v, v0));
%! assert (samebits (w, w0));
%! assert (samebits (e, e0));
%! assert (v(6:11), zeros (6, 1));
%! assert (all (isnan (v(12))));
%! assert (all (isfinite (v(1:5))));
%! assert (w(4), r(2 + 4) * q(4) / sqrt (2));

## Fewer outputs hand over the leading ones.
%!test
%! K.q = [2 3];
%! [p, a, r, sigma, q, lambda, delta] = dirv_inputs (0, [2 3]);
%! [v0, w0] = lordirv (p, a, r, sigma, q, lambda, delta, K);
%! v1 = lordirv (p, a, r, sigma, q, lambda, delta, K);
%! assert (samebits (v1, v0));
%! [v2, w2] = lordirv (p, a, r, sigma, q, lambda, delta, K);
%! assert (samebits (w2, w0));

## Random cones against the plain formulas, bit for bit.
%!test
%! rand ("seed", 11);
%! for trial = 1:25
%!   lN = floor (4 * rand ());
%!   n = 1 + floor (20 * rand (1, 1 + floor (5 * rand ())));
%!   K = struct ("l", lN, "q", n);
%!   [p, a, r, sigma, q, lambda, delta] = dirv_inputs (lN, n);
%!   [v, w, e] = lordirv (p, a, r, sigma, q, lambda, delta, K);
%!   [v0, w0, e0] = dirv_oracle (p, a, r, sigma, q, lambda, delta, K);
%!   assert (samebits (v, v0));
%!   assert (samebits (w, w0));
%!   assert (samebits (e, e0));
%! endfor

%!shared K, p, a, r, s, q, lam, d
%! K = struct ("l", 1, "q", [2 3]);
%! p = ones (6, 1); r = ones (6, 1); q = ones (5, 1);
%! a = ones (2, 1); s = ones (2, 1); d = ones (2, 1); lam = [0; 1; 2; 1; 2];
%!error id=lordirv:nargin lordirv (p, a, r, s, q, lam, d)
%!error <Usage: \[v, w, e\] = lordirv\(p, a, r, sigma, q, lambda, delta, K\)$> lordirv (p, a, r, s, q, lam, d)
%!error <did you mean K\.l\?> lordirv (p, a, r, s, q, lam, d, struct ("L", 1, "q", [2 3]))
%!test
%! % With K.l there, K.L is the caller's own field.
%! assert (isequal (lordirv (p, a, r, s, q, lam, d, setfield (K, "L", 0)), lordirv (p, a, r, s, q, lam, d, K)));
%!error id=lordirv:nargout [o1, o2, o3, o4] = lordirv (p, a, r, s, q, lam, d, K)
%!error id=lordirv:notDouble lordirv (single (p), a, r, s, q, lam, d, K)
%!error id=lordirv:notDouble lordirv (p, a, r, s, complex (q, 1), lam, d, K)
%!error id=lordirv:notDouble lordirv (p, a, r, s, q, lam, sparse (d), K)
%!error id=lordirv:notStruct lordirv (p, a, r, s, q, lam, d, 3)
%!error id=lordirv:badCone lordirv (p, a, r, s, q, lam, d, struct ("q", [2 0.5]))
%!error id=lordirv:badCone lordirv (p, a, r, s, q, lam, d, struct ("q", [2 NaN]))
%!error id=lordirv:badCone lordirv (p, a, r, s, q, lam, d, setfield (K, "rsdpN", 1))
%!error id=lordirv:tooShort lordirv (p(1:5), a, r, s, q, lam, d, K)
%!error id=lordirv:tooShort lordirv (p, a, r, s, q(1:4), lam, d, K)
%!error id=lordirv:tooShort lordirv (p, a, r, s, q, lam(1:4), d, K)
%!error id=lordirv:tooShort lordirv (p, a, r, s(1), q, lam, d, K)

%!demo
%! % With r = q = the identity the scaled block is p itself: v is the tail of the frame vector
%! % of p for its larger eigenvalue, (3, 4)/(5 sqrt2).
%! id = [sqrt(2); 0; 0];
%! p = [5; 3; 4];
%! l = [(5 - 5) / sqrt(2); (5 + 5) / sqrt(2)];    % eigenvalues (p1 -+ |p2|)/sqrt(2)
%! [v, w, e] = lordirv (p, 1, id, 1, id, l, 1, struct ('q', 3));
%! printf ('v = %s, (3, 4)/(5 sqrt2) = %s\n', mat2str (v', 6), mat2str ([3 4] / (5 * sqrt (2)), 6));
%! printf ('w = %s, e = %g\n', mat2str (w', 6), e);

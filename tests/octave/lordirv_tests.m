## lordirv: per Lorentz block the scaled block w, e = sigma.*(a./delta) and the direction v,
## through the Octave build.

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

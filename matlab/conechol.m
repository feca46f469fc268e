function varargout = conechol (varargin)
%CONECHOL  Lorentz determinant roots and PSD Cholesky factors of a cone vector.
%   [d, factors, ok] = conechol(x, K)
%   [d, factors, ok, perm] = conechol(x, K)
%
%   Returns the determinant root of every Lorentz block of x, the Cholesky
%   factor of every PSD block of x, and a flag ok that each block passed the
%   test below.  ok = 1 does not by itself mean that x lies in the cone: see
%   "What ok tests" for what a caller must check as well.  With exactly four
%   outputs the PSD blocks are factored with symmetric (diagonal) pivoting
%   and perm receives the pivot order; with one to three outputs there is no
%   pivoting.  A call may ask for fewer outputs; it then receives the leading
%   ones.
%
%   Inputs
%     x        real full double vector laid out by K (see below), with at
%              least K.l + sum(K.q) + sum(n^2, real PSD blocks)
%              + sum(2*n^2, complex PSD blocks) elements.  Which entries of a
%              PSD block are read depends on the call: without pivoting (one
%              to three outputs) only the upper triangle, diagonal included;
%              with four outputs the whole block, each entry taken from
%              whichever triangle the pivot order leads to.  So data with only
%              the upper triangle filled in works until a fourth output is
%              asked for, and then gives ok = 1 with the factor of another
%              matrix: the pivoted call needs the full symmetric (Hermitian)
%              block.  The imaginary diagonal of a complex block is never
%              read.
%     K        cone structure.  Uses l, q, s and rsdpN, and the precomputed
%              fields when all six are present (see below).  K.r must be a
%              real double array (its sizes are counted, never walked); K.f
%              is not used at all and may hold anything.  Nothing is skipped
%              for either: x starts with its linear part.  Field names are
%              case-sensitive: a field whose name differs only in case from
%              one that is read (K.S, K.RsdpN) is refused unless that field is
%              there too; any other field is left alone.
%
%   Outputs
%     d        numel(K.q)-by-1: d(i) = sqrt((x1^2 - |x2|^2)/2) for Lorentz
%              block i = (x1, x2), evaluated as
%              sqrt(((|x2| + x1)*(x1 - |x2|))/2).  Mind the 1/2: d(i)^2 is
%              half the common x1^2 - |x2|^2.  The formula works with the
%              squares of the entries, so its range is theirs: entries
%              within about 1e-154 to 1e154 in magnitude give the root to
%              rounding; beyond, the squares overflow or underflow
%              ([1e200; 0; 0] gives an infinite root, [1e-200; 0; 0] a
%              root of 0 with ok = 1).  Scaling a block by a power of 2
%              scales its root by the same power, exactly.
%     factors  (sum(n^2, real) + sum(2*n^2, complex))-by-1, laid out like the
%              PSD part of x: each block holds U + U' - diag(diag(U)), its
%              upper triangular factor U (A = U'*U, A the upper triangle of
%              the block mirrored) with the mirror image U' below the
%              diagonal; for a complex block U' is the conjugate transpose
%              and the imaginary diagonal is +0.  With pivoting the factor is
%              R with R'*R = A(p, p), A the full block as stored and p the
%              block's part of perm.
%     ok       1-by-1 flag: 1 when every block passed the test below, 0 at
%              the first block that failed.
%     perm     (sum of the PSD orders)-by-1: for every PSD block, its pivot
%              order, 1-based within the block.  Only with four outputs.
%
%   What ok tests
%     ok = 1 says exactly this and nothing more:
%       - every Lorentz block's determinant, as evaluated above, is not
%         negative.  Only its sign counts: a block with x1 < 0 passes
%         (conechol([-3; 1; 1], struct('q', 3)) gives ok = 1), and so does
%         the boundary x1 = |x2|;
%       - every Cholesky pivot of every PSD block, as read (see x), is
%         positive: a semidefinite but singular block fails;
%       - a NaN fails no test: a NaN determinant or pivot passes, so a NaN
%         in a block can give ok = 1 with NaN in d or factors
%         (conechol([1; 0; 0; NaN], struct('s', 2)) gives ok = 1);
%       - the linear part x(1:K.l) is never read, nor (without pivoting)
%         the lower triangle of a PSD block.
%     To accept x as a point of the cone, in a line search say, a caller
%     checks as well that all(isfinite(x)), that x(1:K.l) >= 0 and that
%     x1 >= 0 in every Lorentz block, and keeps the PSD blocks symmetric
%     (Hermitian).  Then ok = 1 means that every Lorentz block has
%     x1 >= |x2| and every PSD block passed a Cholesky factorization in
%     floating point; for the interior ask for x(1:K.l) > 0 and d > 0 too.
%
%     After a failure the roots from the failing block on are 0; the
%     factors of the failing block and those after it are 0 (with pivoting)
%     or the input (without; the failing block holds its partial factor
%     over the copied input); when a Lorentz block fails no PSD block is
%     factored and perm is all ones.
%
%   Precomputed fields of K
%     A solver may keep six totals of the size lists in K.  They are read
%     only when all six are present (any fewer are ignored); exact values,
%     with qN = numel(K.q), sN = numel(K.s), r = 1:rsdpN and c = rsdpN+1:sN:
%       K.rLen      sum(K.s(r)), the sum of the real PSD orders
%       K.hLen      sum(K.s(c)), the sum of the complex PSD orders
%       K.qMaxn     max(K.q), the largest Lorentz size (not used, not checked)
%       K.rMaxn     max(K.s(r)), the largest real order (0 without one)
%       K.hMaxn     max(K.s(c)), the largest complex order (0 without one)
%       K.blkstart  qN + sN + 2 positions in x: where the Lorentz part
%                   begins, then where each Lorentz block and each PSD block
%                   begins, then one past the last PSD block, so that its
%                   first two entries are equal:
%                     n = [K.q, K.s(r).^2, 2*K.s(c).^2];
%                     K.blkstart = K.l + 1 + [0, 0, cumsum(n)];
%                   Only four entries are read, for their differences: the
%                   Lorentz part has blkstart(qN+2) - blkstart(1) entries,
%                   the real PSD part blkstart(qN+2+rsdpN) - blkstart(qN+2)
%                   and the complex part blkstart(qN+2+sN) -
%                   blkstart(qN+2+rsdpN).
%     Checks (error conechol:badCone): rLen, hLen, rMaxn and hMaxn are each
%     a count from 0 to 2^31 - 1; blkstart has at least qN + sN + 2 entries
%     and its three parts are counts covering at least the entries K.q and
%     K.s give; rMaxn and hMaxn are at least the largest orders; rLen + hLen is
%     at least the sum of the orders and at most the PSD entries + 65536.
%     Exact values give the results of the same K without them.  Larger
%     values are accepted: x must then hold K.l plus the three parts; the
%     blocks are still read one after another from x(K.l + sum(K.q) + 1) as
%     K.q and K.s say; factors has as many rows as the two PSD parts, its
%     entries past the blocks being copies of the entries of x after them
%     (without pivoting) or 0 (with); perm has rLen + hLen rows, those past
%     the orders being 1; larger rMaxn and hMaxn change nothing.
%
%   Cone structure K and vector layout
%     K.l      linear entries at the front of x (skipped here)
%     K.q      Lorentz block sizes, each at least 1 (K.q = 0: none)
%     K.s      PSD orders: the real symmetric blocks first, then the complex
%              Hermitian ones
%     K.rsdpN  how many leading K.s blocks are real (default: all)
%     x = [linear | Lorentz 1 | ... | real PSD n*n, column-major | ...
%          | complex PSD: n*n real parts, then n*n imaginary parts | ...]
%
%   Threads.  Large PSD blocks, and the copy of a large PSD part into the
%   output, are shared among threads; small calls run on one thread.  The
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
%   "clear conechol" is safe at any time.  On Linux, a pivoted factor whose
%   threads are as many as the process's CPUs holds each of them, the calling
%   thread too, on a CPU of its own while it runs (until another program's
%   thread keeps one off); the calling thread has its own CPUs back when the
%   call returns.  Where threads start and how many a call takes:
%   docs/performance.md of the project.
%
%   Memory.  Besides its outputs, a call takes scratch for its largest block
%   only, sized once per call.  Without pivoting, a large block takes about
%   n^2/2 doubles for a real block of order n and 2*n^2 for a complex one,
%   a smaller one at most 32*n; with pivoting, about n^2/2 doubles (real) or
%   2*n^2 (complex).  The orders where the larger scratch begins:
%   docs/performance.md.
%
%   Example
%     K = struct('l', 1, 'q', 3, 's', 2);
%     x = [7; 3; 1; 1; 4; 2; 2; 5];        % linear 7, block (3,1,1), [4 2; 2 5]
%     [d, factors, ok] = conechol(x, K)   % d = sqrt(7/2), ok = 1
%     U = triu(reshape(factors, 2, 2))    % [2 1; 0 2], U'*U = [4 2; 2 5]
%
%   Bad arguments raise an error with the identifier conechol:<reason>, the
%   message naming the argument and what it received:
%     nargin, nargout  not 2 inputs, or more than 4 outputs; the message
%                      shows the call form
%     notDouble        x is not a real full double array
%     notStruct        K is not a struct
%     badCone          a field of K that is used breaks the rules above, or
%                      a field name differs from a used one only in case
%     tooShort         x is shorter than K needs
%
%   See also LORNEGROOT, LORWMUL, LORDIRV, CHOL.

  error ('conechol:notBuilt', ...
         'conechol is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

## Tests (Octave): worked values, the outputs for every nargout, the failure states,
## a randomised bit-for-bit comparison with plain loops, and the refused inputs.

%!function b = bits (x)
%!  b = typecast (double (x(:)), "uint64");
%!endfunction

%!function assert_bits (got, want)
%!  assert (size (got), size (want));
%!  assert (bits (got), bits (want));
%!endfunction

## Unpivoted factor of one block in place (B the imaginary parts when cx).
%!function [A, B, rc] = plainchol (A, B, cx)
%!  n = rows (A); rc = 0;
%!  for k = 1:n
%!    s = 0;
%!    for i = 1:k-1
%!      t1 = 0; for l = 1:i-1, t1 = t1 + A(l,i) * A(l,k); end
%!      if (cx)
%!        t2 = 0; for l = 1:i-1, t2 = t2 + B(l,i) * B(l,k); end
%!        A(i,k) = (A(i,k) - (t2 + t1)) / A(i,i);
%!        s = A(i,k) * A(i,k) + s;
%!        t3 = 0; for l = 1:i-1, t3 = t3 + B(l,i) * A(l,k); end
%!        t4 = 0; for l = 1:i-1, t4 = t4 + A(l,i) * B(l,k); end
%!        B(i,k) = ((t3 - t4) + B(i,k)) / A(i,i);
%!        s = B(i,k) * B(i,k) + s;
%!      else
%!        A(i,k) = (A(i,k) - t1) / A(i,i);
%!        s = A(i,k) * A(i,k) + s;
%!      end
%!    end
%!    d = A(k,k) - s;
%!    if (d <= 0), rc = 1; return; end
%!    A(k,k) = sqrt (d);
%!  end
%!endfunction

## Pivoted factor: row k of the factor in column p(k)+1 of U (and V), p 0-based.
%!function [U, V, p, rc] = pivchol (A, B, cx)
%!  n = rows (A); U = zeros (n); V = zeros (n); p = (0:n-1)'; rc = 0;
%!  d = zeros (n, 1); for i = 1:n, d(i) = A(i,i); end
%!  for k = 1:n
%!    m = k;
%!    for j = k+1:n, if (d(j) > d(m)), m = j; end, end
%!    best = d(m); d(m) = d(k);
%!    tmp = p(m); p(m) = p(k); p(k) = tmp; pc = p(k) + 1;
%!    if (best <= 0), rc = 1; return; end
%!    r = sqrt (best); U(k,pc) = r;
%!    for j = k+1:n
%!      qc = p(j) + 1;
%!      t1 = 0; for l = 1:k-1, t1 = t1 + U(l,pc) * U(l,qc); end
%!      if (cx)
%!        t2 = 0; for l = 1:k-1, t2 = t2 + V(l,pc) * V(l,qc); end
%!        U(k,qc) = (A(pc,qc) - (t2 + t1)) / r; d(j) = d(j) - U(k,qc) * U(k,qc);
%!        t3 = 0; for l = 1:k-1, t3 = t3 + V(l,pc) * U(l,qc); end
%!        t4 = 0; for l = 1:k-1, t4 = t4 + U(l,pc) * V(l,qc); end
%!        V(k,qc) = ((t3 - t4) + B(pc,qc)) / r; d(j) = d(j) - V(k,qc) * V(k,qc);
%!      else
%!        U(k,qc) = (A(pc,qc) - t1) / r; d(j) = d(j) - U(k,qc) * U(k,qc);
%!      end
%!    end
%!  end
%!endfunction

## The expected outputs, from plain loops; K carries l, q, s and rsdpN only.
%!function [roots, fac, ok, perm] = oracle (x, K, pivot)
%!  lN = K.l; q = K.q(:)'; s = K.s(:)'; rsdpN = K.rsdpN;
%!  if (isequal (q, 0)), q = []; end
%!  if (isequal (s, 0)), s = []; end
%!  pos = lN; ok = true; roots = zeros (numel (q), 1);
%!  for i = 1:numel (q)
%!    n = q(i); ss = 0;
%!    for l = 2:n, ss = ss + x(pos+l) * x(pos+l); end
%!    r = sqrt (ss); v = ((r + x(pos+1)) * (x(pos+1) - r)) * 0.5;
%!    if (v < 0), ok = false; break; end
%!    roots(i) = sqrt (v); pos = pos + n;
%!  end
%!  cx = (1:numel (s)) > rsdpN;
%!  fac = zeros (sum (s.^2 .* (1 + cx)), 1); perm = ones (sum (s), 1);
%!  if (! ok), return; end
%!  if (! pivot), fac = x(pos+1:pos+numel (fac)); end
%!  out = 0; pp = 0;
%!  for b = 1:numel (s)
%!    n = s(b); nn = n * n;
%!    A = reshape (x(pos+1:pos+nn), n, n);
%!    B = zeros (n);
%!    if (cx(b)), B = reshape (x(pos+nn+1:pos+2*nn), n, n); end
%!    if (pivot)
%!      [U, V, p, rc] = pivchol (A, B, cx(b));
%!      perm(pp+1:pp+n) = p + 1;
%!      if (rc), ok = false; return; end
%!      F = zeros (n); G = zeros (n);
%!      for k = 1:n, F(1:k,k) = U(1:k,p(k)+1); G(1:k,k) = V(1:k,p(k)+1); end
%!    else
%!      [F, G, rc] = plainchol (A, B, cx(b));
%!      if (rc)
%!        fac(out+1:out+nn) = F(:);
%!        if (cx(b)), fac(out+nn+1:out+2*nn) = G(:); end
%!        ok = false; return;
%!      end
%!    end
%!    for c = 1:n
%!      for j = c+1:n, F(j,c) = F(c,j); G(j,c) = -G(c,j); end
%!      G(c,c) = 0;
%!    end
%!    fac(out+1:out+nn) = F(:);
%!    if (cx(b)), fac(out+nn+1:out+2*nn) = G(:); end
%!    w = nn * (1 + cx(b)); pos = pos + w; out = out + w; pp = pp + n;
%!  end
%!endfunction

%!shared x6, K6
%! x6 = [3 1 1 0 0 4]';
%! K6 = struct ("q", 2, "s", 2, "rsdpN", 1);

## Lorentz (3, 1) and real block diag(1, 4): pivoting only with four outputs.
%!test
%! [r, f, ok, p] = conechol (x6, K6);
%! assert_bits (r, 2); assert_bits (f, [2; 0; 0; 1]); assert_bits (ok, 1); assert_bits (p, [2; 1]);
%! [r, f, ok] = conechol (x6, K6);
%! assert_bits (r, 2); assert_bits (f, [1; 0; 0; 2]); assert_bits (ok, 1);

%!test
%! conechol (x6, K6);
%! assert_bits (ans, 2);
%! r = conechol (x6, K6);
%! assert_bits (r, 2);
%! [r, f] = conechol (x6, K6);
%! assert_bits (f, [1; 0; 0; 2]);

%!test
%! ## (1, 3) fails; (5, 3, 4) sits on the boundary; order 1 tests only the sign of a^2/2.
%! [r, ~, ok] = conechol ([1; 3], struct ("q", 2));
%! assert_bits (r, 0); assert_bits (ok, 0);
%! [r, ~, ok] = conechol ([5; 3; 4; -3], struct ("q", [3 1]));
%! assert_bits (r, [0; sqrt(4.5)]); assert_bits (ok, 1);

%!test
%! ## No blocks at all, and order-0 blocks around a 1x1 real block.
%! [r, f, ok, p] = conechol ([7; 8], struct ("l", 2));
%! assert (size (r), [0 1]); assert (size (f), [0 1]); assert (size (p), [0 1]);
%! assert_bits (ok, 1);
%! [r, f, ok, p] = conechol (9, struct ("s", [0 1 0], "rsdpN", 2));
%! assert_bits (f, 3); assert_bits (ok, 1); assert_bits (p, 1);

%!test
%! ## [[4, 2+2i], [2-2i, 3]] and its row/column swap; junk on the imaginary diagonal.
%! K = struct ("s", 2, "rsdpN", 0);
%! want = [2; 1; 1; 1; 0; -1; 1; 0];
%! [~, f, ok] = conechol ([4; 2; 2; 3; 7; -2; 2; -0], K);
%! assert_bits (f, want); assert_bits (ok, 1);
%! [~, f, ok, p] = conechol ([3; 2; 2; 4; 7; 2; -2; -0], K);
%! assert_bits (f, want); assert_bits (ok, 1); assert_bits (p, [2; 1]);

%!test
%! ## A Hermitian block with zero imaginary part gives the real factor.
%! A = [5 1 2; 1 6 1; 2 1 7];
%! K = struct ("s", [3 3], "rsdpN", 1);
%! for np = [3 4]
%!   out = cell (1, np);
%!   [out{:}] = conechol ([A(:); A(:); zeros(9, 1)], K);
%!   f = out{2};
%!   assert_bits (f(10:18), f(1:9)); assert (all (f(19:27) == 0));
%! end

%!test
%! ## Failure states.  A failing Lorentz block: later roots 0, no PSD factors, perm all ones.
%! x = [3; 1; 1; 3; 3; 1; 1; 0; 0; 4; 9];
%! K = struct ("q", [2 2 2], "s", [2 1]);
%! [r, f, ok, p] = conechol (x, K);
%! assert_bits (r, [2; 0; 0]); assert_bits (f, zeros (5, 1)); assert_bits (ok, 0);
%! assert_bits (p, ones (3, 1));
%! [r, f, ok] = conechol (x, K);
%! assert_bits (r, [2; 0; 0]); assert_bits (f, zeros (5, 1)); assert_bits (ok, 0);
%! ## Pivoting: diag(-1, -2, 5) fails at step 1 with the partial permutation (3, 1, 2).
%! K = struct ("s", [2 3 2], "rsdpN", 2);
%! first = [1; 0; 0; 4]; herm = [4; 2; 2; 3; 0; -2; 2; 0];
%! bad = reshape (diag ([-1 -2 5]), 9, 1);
%! [~, f, ok, p] = conechol ([first; bad; herm], K);
%! assert_bits (f, [2; 0; 0; 1; zeros(17, 1)]); assert_bits (ok, 0);
%! assert_bits (p, [2; 1; 3; 1; 2; 1; 1]);
%! ## Without pivoting: the failing block keeps its partial factor over the copy.
%! partial = [4; 99; 99; 6; 5; 99; 0; 0; 1];
%! [~, f, ok] = conechol ([first; partial; herm], K);
%! assert_bits (f, [1; 0; 0; 2; 2; 99; 99; 3; 5; 99; 0; 0; 1; herm]); assert_bits (ok, 0);

%!test
%! ## Random cones against the plain loops, both modes, passing and failing.
%! rand ("state", 42); randn ("state", 42);
%! for trial = 1:40
%!   lN = randi ([0 2]); q = randi ([1 4], 1, randi ([0 3]));
%!   s = randi ([0 7], 1, randi ([0 4])); rsdpN = randi ([0 numel(s)]);
%!   x = randn (lN, 1);
%!   for i = 1:numel (q)
%!     b = randn (q(i), 1); b(1) = norm (b(2:end)) + 0.5 + rand ();
%!     if (mod (trial, 5) == 0 && i == numel (q)), b(1) = 0.5 * norm (b(2:end)); end
%!     x = [x; b];
%!   end
%!   for k = 1:numel (s)
%!     n = s(k);
%!     if (k > rsdpN), G = complex (randn (n), randn (n)); else G = randn (n); end
%!     H = G' * G + eye (n); H = (H + H') / 2;
%!     if (mod (trial, 3) == 0 && n > 0 && k == numel (s)), H(n,n) = -1; end
%!     if (k > rsdpN)
%!       I = imag (H); I(1:n+1:end) = rand (1, n);
%!       x = [x; real(H)(:); I(:)];
%!     else
%!       x = [x; real(H)(:)];
%!     end
%!   end
%!   if (isempty (q)), q = 0; end
%!   if (isempty (s)), s = 0; end
%!   K = struct ("l", lN, "q", q, "s", s, "rsdpN", rsdpN);
%!   [r, f, ok] = conechol (x, K);
%!   [wr, wf, wok] = oracle (x, K, false);
%!   assert_bits (r, wr); assert_bits (f, wf); assert_bits (ok, double (wok));
%!   [r, f, ok, p] = conechol (x, K);
%!   [wr, wf, wok, wp] = oracle (x, K, true);
%!   assert_bits (r, wr); assert_bits (f, wf); assert_bits (ok, double (wok)); assert_bits (p, wp);
%! end

## Refused inputs.
%!error id=conechol:nargin conechol ([3; 1])
%!error id=conechol:nargin conechol ([3; 1], struct ("q", 2), 1)
%!error id=conechol:nargout [a, b, c, d, e] = conechol ([3; 1], struct ("q", 2))
%!error id=conechol:notDouble conechol (single ([3; 1]), struct ("q", 2))
%!error id=conechol:notDouble conechol (int32 ([3; 1]), struct ("q", 2))
%!error id=conechol:notDouble conechol (complex ([3; 1], [0; 0]), struct ("q", 2))
%!error id=conechol:notDouble conechol (sparse ([3; 1]), struct ("q", 2))
%!error id=conechol:notStruct conechol ([3; 1], 2)
%!error id=conechol:tooShort conechol ([3; 1; 1; 0; 0], struct ("q", 2, "s", 2, "rsdpN", 1))
%!error id=conechol:tooShort conechol (zeros (5, 1), struct ("s", 2, "rsdpN", 0))
%!error id=conechol:badCone conechol ([3; 1; 1], struct ("q", [2 0]))
%!error id=conechol:badCone conechol (zeros (8, 1), struct ("s", 2, "rsdpN", 2))
%!error id=conechol:badCone conechol (zeros (8, 1), struct ("s", 46341))
%!error id=conechol:badCone conechol (zeros (8, 1), struct ("s", -2))
%!error <did you mean K\.s\?> conechol ([3; 1; 1], struct ("q", 3, "S", 2))
%!error id=conechol:badCone conechol ([3; 1; 1], struct ("q", 3, "S", 2))
%!error <Usage: \[d, factors, ok, perm\] = conechol\(x, K\)$> conechol ([3; 1])
%!test
%! % A sparse complex scalar is its first stored value's real part, in any scalar field.
%! x = [7; 3; 1; 1; 4; 2; 2; 5];
%! want = cell (1, 4); got = cell (1, 4);
%! [want{:}] = conechol (x, struct ("l", 1, "q", 3, "s", 2, "rsdpN", 1));
%! [got{:}] = conechol (x, struct ("l", sparse (complex (1, 2)), "q", 3, "s", 2, "rsdpN", sparse (complex (1, -1)), "f", sparse (1i)));
%! assert (isequal (got, want));
%!test
%! % Generous precomputed maxima size only the scratch: the results are those of exact ones.
%! x = [3; 1; 1; 0; 0; 4];
%! K = struct ("q", 2, "s", 2, "rsdpN", 1, "rLen", 2, "hLen", 0, "qMaxn", 2, "rMaxn", 2, "hMaxn", 0, "blkstart", [0 0 2 6]);
%! [a, b, c, d] = conechol (x, K);
%! K.rMaxn = 2000; K.hMaxn = 40000;
%! [a2, b2, c2, d2] = conechol (x, K);
%! assert (isequal ({a, b, c, d}, {a2, b2, c2, d2}));
%!error id=conechol:badCone [a, b, c, d] = conechol ([3; 1; 1; 0; 0; 4], struct ("q", 2, "s", 2, "rsdpN", 1, "rLen", 1e8, "hLen", 0, "qMaxn", 2, "rMaxn", 2, "hMaxn", 0, "blkstart", [0 0 2 6]))
%!error id=conechol:badCone
%! K = struct ("q", 2, "s", 2, "rsdpN", 1, "rLen", 2, "hLen", 0, "qMaxn", 2, "rMaxn", 1, ...
%!             "hMaxn", 0, "blkstart", [0 0 2 6]);
%! conechol ([3; 1; 1; 0; 0; 4], K);

## What ok does not test, as the help says: the sign of x1, NaN, the linear part and (without
## pivoting) the lower triangle.  Each case gives ok = 1.
%!test
%! cases = {[-3; 1; 1],          struct("q", 3)
%!          [1; 0; 0; NaN],      struct("s", 2)
%!          [NaN; 2; 1],         struct("q", 2, "l", 1)
%!          [-5; 4; 1; 1; 9],    struct("l", 1, "s", 2)
%!          [NaN; 1; 0],         struct("q", 2)};
%! for i = 1:rows (cases)
%!   [~, ~, ok] = conechol (cases{i,:});
%!   assert (ok == 1, "ok = %d for %s", ok, mat2str (cases{i,1}));
%! end

## The pivoted call reads the whole block: the upper triangle alone factors another matrix.
%!test
%! A = [4 2 1; 2 5 3; 1 3 6];
%! K = struct ("s", 3);
%! Au = triu (A);
%! [~, f, ok] = conechol (Au(:), K);
%! U = triu (reshape (f, 3, 3));
%! assert (ok, 1); assert (U' * U, A, 8 * eps);
%! [~, f, ok, p] = conechol (A(:), K);
%! R = triu (reshape (f, 3, 3));
%! assert (ok, 1); assert (R' * R, A(p,p), 8 * eps);
%! [~, f, ok, p] = conechol (Au(:), K);
%! R = triu (reshape (f, 3, 3));
%! assert (ok, 1); assert (norm (R' * R - A(p,p)) > 1);

## The precomputed fields as the help constructs them give the results of K without them;
## blkstart without its repeated first entry is refused.
%!test
%! K = struct ("l", 1, "q", [3 2], "s", [2 1 2], "rsdpN", 2);
%! r = 1:2; c = 3;
%! x = [5; 3; 1; 1; 2; 1; 4; 1; 1; 3; 2; 5; 1; 1; 6; 0; 0.5; -0.5; 0];
%! n = [K.q, K.s(r).^2, 2 * K.s(c).^2];
%! Kp = K;
%! Kp.rLen = sum (K.s(r)); Kp.hLen = sum (K.s(c));
%! Kp.qMaxn = max (K.q); Kp.rMaxn = max (K.s(r)); Kp.hMaxn = max (K.s(c));
%! Kp.blkstart = K.l + 1 + [0, 0, cumsum(n)];
%! for np = [3 4]
%!   want = cell (1, np); got = cell (1, np);
%!   [want{:}] = conechol (x, K);
%!   [got{:}] = conechol (x, Kp);
%!   assert (isequal (got, want));
%!   assert (want{3}, 1);
%! end
%! Kp.blkstart = Kp.blkstart(2:end);
%! try
%!   conechol (x, Kp);
%!   error ("a blkstart without its first entry was accepted");
%! catch err
%!   assert (err.identifier, "conechol:badCone");
%! end

%!demo
%! % A step search on a Lorentz block: ok alone also accepts (-3, 1, 1), whose mirror image
%! % (3, -1, -1) lies in the cone, so the search checks x1 >= 0 as well.
%! K = struct ('q', 3);
%! x = [2; 1; 0]; dx = [-5; 0; 1];
%! for t = [1 0.5 0.1]
%!   y = x + t * dx;
%!   [~, ~, ok] = conechol (y, K);
%!   printf ('t = %-4g y = %-16s ok = %d, inside = %d\n', t, mat2str (y', 3), ok, ok && y(1) >= 0);
%! end
%!
%! % Without pivoting only the upper triangle is read; the pivoted call needs the full block.
%! A = [4 2 1; 2 5 3; 1 3 6];
%! for B = {A, triu(A)}
%!   [~, f, ok, p] = conechol (B{1}(:), struct ('s', 3));
%!   R = triu (reshape (f, 3, 3));
%!   printf ('%-14s ok = %d, norm (R''*R - A(p,p)) = %.3g\n', ...
%!           mat2str (B{1}), ok, norm (R' * R - A(p, p)));
%! end

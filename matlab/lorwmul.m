function varargout = lorwmul (varargin)
%LORWMUL  Apply the Lorentz scaling map of a point, block by block.
%   y = lorwmul(p, s, z, K)
%
%   For every Lorentz block i, with p_i = (p1, p2) the block of p, s(i) its
%   determinant root sqrt((p1^2 - |p2|^2)/2) and z_i = (z1, z2) the block of
%   z, returns y_i = P(p_i^(1/2)) z_i, the quadratic representation of the
%   square root of p_i applied to z_i.  For a block of size n:
%     t = (p2'*z2) / (s*sqrt(2) + p1),  a = (t + z1) / sqrt(2),
%     y1 = s*t + a*p1,  y2 = s*z2 + a*p2.
%   With p_i the identity (sqrt(2), 0, ..., 0) and s(i) = 1 the map is the
%   identity.  The module does not compute s; conechol returns it for p.
%
%   Inputs
%     p   real full double vector laid out by K, at least K.l + sum(K.q)
%         elements; its first K.l entries (the linear part) are skipped.
%     s   real full double vector, numel(K.q) elements: s(i) belongs to
%         Lorentz block i.
%     z   real full double Lorentz-part vector, at least sum(K.q) elements:
%         only the Lorentz blocks, block 1 from z(1), no linear part.
%     K   cone structure.  Uses l and q; its other fields do not change the result:
%         K.r and K.s must be real double arrays and K.rsdpN at most
%         numel(K.s), since they are read, and K.f may hold anything.  Nothing
%         is skipped for K.f.  For the precomputed fields see below.
%         Field names are case-sensitive: a field whose name differs only in
%         case from one that is read (K.Q, K.RsdpN) is refused unless that
%         field is there too; any other field is left alone.
%
%   Output
%     y   sum(K.q)-by-1, laid out like z.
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
%     changes; with a larger part the inputs must be that much longer and y
%     has that many rows, its entries past sum(K.q) being 0.
%
%   Cone structure K and vector layout
%     K.l   linear entries at the front of p
%     K.q   Lorentz block sizes, each at least 1 (K.q = 0: none)
%     p = [linear (K.l) | Lorentz 1 (K.q(1)) | Lorentz 2 | ... | PSD part]
%     z = y = [Lorentz 1 | Lorentz 2 | ...]
%
%   Threads.  The tail of a very long Lorentz block (hundreds of thousands of
%   entries) is shared among threads; other calls run on one thread.  The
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
%   "clear lorwmul" is safe at any time.  Where threads start and how many a
%   call takes: docs/performance.md of the project.
%
%   Example
%     K = struct('l', 1, 'q', [3 2]);
%     p = [7; 3; 1; 1; 2; 1];          % linear 7, blocks (3,1,1) and (2,1)
%     s = conechol(p, K);              % determinant roots of the blocks
%     y = lorwmul(p, s, [sqrt(2); 0; 0; sqrt(2); 0], K)
%                                      % P(p^(1/2)) of the identity is p:
%                                      % y = p(2:end) up to rounding
%
%   Bad arguments raise an error with the identifier lorwmul:<reason>, the
%   message naming the argument and what it received:
%     nargin, nargout  not 4 inputs, or more than 1 output; the message
%                      shows the call form
%     notDouble        p, s or z is not a real full double array
%     notStruct        K is not a struct
%     badCone          a field of K that is used breaks the rules above, or
%                      a field name differs from a used one only in case
%     tooShort         p, s or z is shorter than K needs
%
%   See also CONECHOL, LORNEGROOT, LORDIRV.

  error ('lorwmul:notBuilt', ...
         'lorwmul is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

## Tests (Octave): bit for bit against a plain loop evaluated in the written order, the vector
## layout, and the refused inputs.

%!function y = plain_qlmul (p, z, s)
%!  s2 = 1.4142135623730951;
%!  n = numel (p);
%!  t = 0;
%!  for j = 2:n
%!    t = t + p(j) * z(j);
%!  end
%!  t = t / ((s * s2) + p(1));
%!  alpha = (t + z(1)) / s2;
%!  y = zeros (n, 1);
%!  y(1) = s * t + alpha * p(1);
%!  for j = 2:n
%!    y(j) = s * z(j) + alpha * p(j);
%!  end
%!endfunction

%!function [x, d, z, sizes] = random_blocks (lN, sizes)
%!  x = randn (lN, 1);
%!  d = zeros (numel (sizes), 1);
%!  for i = 1:numel (sizes)
%!    n = fix (sizes(i));
%!    b = randn (n, 1);
%!    tail = 0;
%!    for j = 2:n
%!      tail = tail + b(j) * b(j);
%!    end
%!    b(1) = sqrt (tail) + 0.1 + rand ();
%!    d(i) = sqrt ((b(1)^2 - tail) / 2);
%!    x = [x; b];
%!  end
%!  z = randn (numel (x) - lN, 1);
%!endfunction

%!function same_bits (got, want)
%!  assert (size (got), size (want));
%!  assert (typecast (got(:), 'uint64'), typecast (want(:), 'uint64'));
%!endfunction

%!test
%! randn ('state', 1); rand ('state', 1);
%! for n = 1:40
%!   sizes = [n, 3, 41 - n];
%!   [p, s, z] = random_blocks (2, sizes);
%!   K = struct ('l', 2, 'q', sizes);
%!   want = [];
%!   pos = 2;
%!   zpos = 0;
%!   for i = 1:3
%!     want = [want; plain_qlmul(p(pos + 1:pos + sizes(i)), z(zpos + 1:zpos + sizes(i)), s(i))];
%!     pos += sizes(i);
%!     zpos += sizes(i);
%!   end
%!   same_bits (lorwmul (p, s, z, K), want);
%!   % The precomputed fields, with blkstart giving the same Lorentz part, give the same result.
%!   Kp = struct ('l', 2, 'q', sizes', 'rLen', 0, 'hLen', 0, 'qMaxn', 0, 'rMaxn', 0, ...
%!                'hMaxn', 0, 'blkstart', [3, 0, 0, 0, 3 + sum(sizes)]);
%!   same_bits (lorwmul (p, s, z, Kp), want);
%! end

%!test
%! % The identity scaling with s = 1 keeps the tail exactly.
%! s2 = 1.4142135623730951;
%! y = lorwmul ([s2; 0; 0], 1, [0.7; -0.2; 0.1], struct ('q', 3));
%! assert (y(2:3), [-0.2; 0.1]);
%! assert (y(1), 0.7, 1e-15);
%! assert (size (lorwmul ([], [], [], struct ('l', 0))), [0, 1]);

%!error id=lorwmul:badCone lorwmul ([1; 0; 0], 1, [1; 0; 0], struct ('q', 3, 's', 2, 'rsdpN', 3))
%!error id=lorwmul:nargin lorwmul ([1; 0; 0], 1, [1; 0; 0])
%!error <Usage: y = lorwmul\(p, s, z, K\)$> lorwmul ([1; 0; 0], 1, [1; 0; 0])
%!error <did you mean K\.rsdpN\?> lorwmul ([1; 0; 0], 1, [1; 0; 0], struct ('q', 3, 'RsdpN', 0))
%!error id=lorwmul:notDouble lorwmul ([1; 0; 0], 1, single ([1; 0; 0]), struct ('q', 3))
%!error id=lorwmul:tooShort lorwmul ([1; 0; 0], 1, [1; 0], struct ('q', 3))
%!error id=lorwmul:tooShort lorwmul ([0; 1; 0; 0], 1, [1; 0; 0], struct ('q', 3, 'l', 2))

%!demo
%! % P(p^(1/2)) maps the identity to p, and P((p^(-1/2))^(1/2)) twice undoes it: p^(-1/2) from
%! % lornegroot has the determinant root 1/sqrt(s).
%! K = struct ('q', 3);
%! p = [3; 1; 1];
%! s = conechol (p, K);
%! z = [1; -2; 0.5];
%! y = lorwmul (p, s, z, K);
%! u = lornegroot (p, s, K);
%! back = lorwmul (u, 1 / sqrt (s), lorwmul (u, 1 / sqrt (s), y, K), K);
%! printf ('P(p^(1/2)) identity = %s (p = %s)\n', ...
%!         mat2str (lorwmul (p, s, [sqrt(2); 0; 0], K)', 6), mat2str (p'));
%! printf ('z = %s, P(p^(1/2)) z = %s, back = %s\n', mat2str (z'), mat2str (y', 6), mat2str (back', 6));

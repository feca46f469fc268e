function varargout = lornegroot (varargin)
%LORNEGROOT  Inverse square root of every Lorentz block of a cone vector.
%   y = lornegroot(x, d, K)
%
%   For every Lorentz block x_i = (x1, x2) of x, with d(i) its determinant
%   root sqrt((x1^2 - |x2|^2)/2), returns the block's inverse square root
%   x_i^(-1/2): the element with the eigenvalues 1/sqrt(l1) and 1/sqrt(l2)
%   on the same frame as x_i, where l1, l2 = (x1 -+ |x2|)/sqrt(2) are the
%   eigenvalues of x_i.  For a block of size n:
%     r = sqrt(2*d + sqrt(2)*x1),  y1 = x1/(d*r) + sqrt(2)/r,
%     y2 = -x2/(d*r).
%   The module does not compute d itself: the roots that conechol returns
%   for the same x are exactly what it takes.  A block outside the cone, or a
%   d that is not its root, gives a meaningless (possibly NaN) block; a zero
%   d gives infinities.
%
%   Inputs
%     x   real full double vector laid out by K, at least K.l + sum(K.q)
%         elements; its first K.l entries (the linear part) are skipped.
%     d   real full double vector, numel(K.q) elements: d(i) belongs to
%         Lorentz block i.
%     K   cone structure.  Uses l and q; its other fields do not change the result:
%         K.r and K.s must be real double arrays and K.rsdpN at most
%         numel(K.s), since they are read, and K.f may hold anything.  Nothing
%         is skipped for K.f.  For the precomputed fields see below.
%         Field names are case-sensitive: a field whose name differs only in
%         case from one that is read (K.Q, K.RsdpN) is refused unless that
%         field is there too; any other field is left alone.
%
%   Output
%     y   sum(K.q)-by-1, a Lorentz-part vector: only the Lorentz blocks,
%         block 1 from y(1), each block where its sizes put it.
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
%     K.l   linear entries at the front of x
%     K.q   Lorentz block sizes, each at least 1 (K.q = 0: none)
%     x = [linear (K.l) | Lorentz 1 (K.q(1)) | Lorentz 2 | ... | PSD part]
%     y = [Lorentz 1 | Lorentz 2 | ...]
%
%   Example
%     K = struct('l', 1, 'q', [3 2]);
%     x = [7; 3; 1; 1; 2; 1];          % linear 7, blocks (3,1,1) and (2,1)
%     d = conechol(x, K);              % determinant roots sqrt(7/2), sqrt(3/2)
%     y = lornegroot(x, d, K)          % 5-by-1: x^(-1/2), block by block
%     b = y(1:3);                      % block 1 squared in the Jordan product
%     [b'*b; 2*b(1)*b(2:3)] / sqrt(2)  % is x^(-1) = [3; -1; -1] / d(1)^2
%
%   Bad arguments raise an error with the identifier lornegroot:<reason>, the
%   message naming the argument and what it received:
%     nargin, nargout  not 3 inputs, or more than 1 output; the message
%                      shows the call form
%     notDouble        x or d is not a real full double array
%     notStruct        K is not a struct
%     badCone          a field of K that is used breaks the rules above, or
%                      a field name differs from a used one only in case
%     tooShort         x or d is shorter than K needs
%
%   See also CONECHOL, LORWMUL, LORDIRV.

  error ('lornegroot:notBuilt', ...
         'lornegroot is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

## Tests (Octave): bit for bit against a plain loop evaluated in the written order, the vector
## layout, and the refused inputs.

%!function y = plain_powminhalf (x, d)
%!  s2 = 1.4142135623730951;
%!  s = (d + d) + x(1) * s2;
%!  r = sqrt (s);
%!  y = zeros (numel (x), 1);
%!  y(1) = x(1) / (d * r) + s2 / r;
%!  c = -1.0 / (d * r);
%!  for j = 2:numel (x)
%!    y(j) = c * x(j);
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
%!   [x, d] = random_blocks (2, sizes);
%!   K = struct ('l', 2, 'q', sizes);
%!   want = [];
%!   pos = 2;
%!   for i = 1:3
%!     want = [want; plain_powminhalf(x(pos + 1:pos + sizes(i)), d(i))];
%!     pos += sizes(i);
%!   end
%!   same_bits (lornegroot (x, d, K), want);
%!   % The precomputed fields, with blkstart giving the same Lorentz part, give the same result.
%!   Kp = struct ('l', 2, 'q', sizes', 'rLen', 0, 'hLen', 0, 'qMaxn', 0, 'rMaxn', 0, ...
%!                'hMaxn', 0, 'blkstart', [3, 0, 0, 0, 3 + sum(sizes)]);
%!   same_bits (lornegroot (x, d, Kp), want);
%! end

%!test
%! % Sizes truncate, K.f shifts nothing, and a zero root gives infinities in its block only.
%! s2 = 1.4142135623730951;
%! K = struct ('f', 4, 'l', 1, 'q', [3.9, 3]);
%! y = lornegroot ([7; 5; 3; 4; s2; 0; 0], [0; 1], K);
%! assert (y(1:3), [Inf; -Inf; -Inf]);
%! assert (y(4), s2, 4e-16);
%! assert (typecast (y(5:6), 'uint64'), typecast ([-0; -0], 'uint64'));
%! assert (size (lornegroot ([], [], struct ('q', 0))), [0, 1]);

%!error id=lornegroot:nargin lornegroot ([1; 0; 0], 1)
%!error <Usage: y = lornegroot\(x, d, K\)$> lornegroot ([1; 0; 0], 1)
%!error <did you mean K\.q\?> lornegroot ([1; 0; 0], 1, struct ('Q', 3))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', 3, 'L', 0))
%!error id=lornegroot:nargout [a, b] = lornegroot ([1; 0; 0], 1, struct ('q', 3))
%!error id=lornegroot:notDouble lornegroot (int32 ([1; 0; 0]), 1, struct ('q', 3))
%!error id=lornegroot:notDouble lornegroot ([1; 0; 0] + 1i, 1, struct ('q', 3))
%!error id=lornegroot:notDouble lornegroot (sparse ([1; 0; 0]), 1, struct ('q', 3))
%!error id=lornegroot:notStruct lornegroot ([1; 0; 0], 1, 3)
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', -3))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', [3, NaN]))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', [3, 0]))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', 2^31))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', [2^31 - 1, 2]))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', 3, 'l', Inf))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', int32 (3)))
%!error id=lornegroot:tooShort lornegroot ([1; 0], 1, struct ('q', 3))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', 3, 'rsdpN', 2))
%!error id=lornegroot:tooShort lornegroot ([1; 0; 0], [], struct ('q', 3))

## With all six precomputed fields, blkstart's Lorentz part sets the rows of y; past sum(K.q)
## they are 0.
%!test
%! K = struct ('q', 2, 'rLen', 0, 'hLen', 0, 'qMaxn', 2, 'rMaxn', 0, 'hMaxn', 0, 'blkstart', [1 1 5]);
%! y = lornegroot ([3; 1; 7; 8], 2, K);
%! same_bits (y, [lornegroot([3; 1], 2, struct ('q', 2)); 0; 0]);

%!demo
%! % x^(-1/2) of the block (3, 1, 1), whose root conechol gives: squared in the Jordan product
%! % it is x^(-1), and x^(-1) o x is the identity (sqrt(2), 0, 0).
%! x = [3; 1; 1];
%! d = conechol (x, struct ('q', 3));
%! b = lornegroot (x, d, struct ('q', 3));
%! jordan = @(u, v) [u' * v; u(1) * v(2:end) + v(1) * u(2:end)] / sqrt (2);
%! printf ('x^(-1/2) = %s\n', mat2str (b', 6));
%! printf ('x^(-1/2) o x^(-1/2) o x = %s\n', mat2str (jordan (jordan (b, b), x)', 6));

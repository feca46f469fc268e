% lornegroot and lorwmul called from Octave: bit for bit against plain loops evaluated here in
% the written order, the vector layout, and bad calls that must raise errors.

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
%!   [x, d, z] = random_blocks (2, sizes);
%!   K = struct ('l', 2, 'q', sizes);
%!   yneg = []; ymul = [];
%!   pos = 2;
%!   zpos = 0;
%!   for i = 1:3
%!     blk = x(pos + 1:pos + sizes(i));
%!     yneg = [yneg; plain_powminhalf(blk, d(i))];
%!     ymul = [ymul; plain_qlmul(blk, z(zpos + 1:zpos + sizes(i)), d(i))];
%!     pos += sizes(i);
%!     zpos += sizes(i);
%!   end
%!   same_bits (lornegroot (x, d, K), yneg);
%!   same_bits (lorwmul (x, d, z, K), ymul);
%!   % The precomputed fields give the same results.
%!   Kp = struct ('l', 2, 'q', sizes', 'rLen', 0, 'hLen', 0, 'qMaxn', 0, 'rMaxn', 0, ...
%!                'hMaxn', 0, 'blkstart', [3, 0, 0, 0, 3 + sum(sizes)]);
%!   same_bits (lornegroot (x, d, Kp), yneg);
%!   same_bits (lorwmul (x, d, z, Kp), ymul);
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
%! assert (size (lorwmul ([], [], [], struct ('l', 0))), [0, 1]);

%!test
%! % The identity scaling with s = 1 keeps the tail exactly.
%! s2 = 1.4142135623730951;
%! y = lorwmul ([s2; 0; 0], 1, [0.7; -0.2; 0.1], struct ('q', 3));
%! assert (y(2:3), [-0.2; 0.1]);
%! assert (y(1), 0.7, 1e-15);

%!error id=lornegroot:nargin lornegroot ([1; 0; 0], 1)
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
%!error id=lorwmul:badCone lorwmul ([1; 0; 0], 1, [1; 0; 0], struct ('q', 3, 's', 2, 'rsdpN', 3))
%!error id=lornegroot:tooShort lornegroot ([1; 0; 0], [], struct ('q', 3))
%!error id=lorwmul:nargin lorwmul ([1; 0; 0], 1, [1; 0; 0])
%!error id=lorwmul:notDouble lorwmul ([1; 0; 0], 1, single ([1; 0; 0]), struct ('q', 3))
%!error id=lorwmul:tooShort lorwmul ([1; 0; 0], 1, [1; 0], struct ('q', 3))
%!error id=lorwmul:tooShort lorwmul ([0; 1; 0; 0], 1, [1; 0; 0], struct ('q', 3, 'l', 2))
%!error id=lorwmul:badCone lorwmul ([1; 0; 0], 1, [1; 0; 0], struct ('q', 3, 'rLen', 0, 'hLen', 0, 'qMaxn', 3, 'rMaxn', 0, 'hMaxn', 0, 'blkstart', [1, 3]))

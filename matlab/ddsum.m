function varargout = ddsum (varargin)
%DDSUM  Double-double sum (h + l) + y, element by element.
%   hi = ddsum(h, l, y)
%   [hi, lo] = ddsum(h, l, y)
%
%   Adds the doubles y to the double-double numbers h + l (h the high parts,
%   l the low parts) and returns the sums as high and low parts, with the
%   rounding error of the high-part sum carried in the low part.  There are
%   m = rows(h) sums, and the results are m-by-1 columns: pass column
%   vectors.  A row vector h has one row, so it gives ONE sum, of the first
%   elements: ddsum([1 1], [0 2^-60], [2^53 1]) returns the single pair
%   hi = 2^53, lo = 1, not two pairs; ddsum(h(:), l(:), y(:)) adds every
%   element.  For each i = 1..m:
%     if abs(y) > abs(h):  s = y + h;  lo = l + (h - (s - y))
%     otherwise:           t = l + y;  s = h + t;
%                          lo = (l - (t - y)) + (t - (s - h))
%   and hi = s.  The pair is not renormalised afterwards.  NaN and Inf pass
%   through the arithmetic as IEEE doubles (an infinite h or y gives a NaN
%   low part).
%
%   Inputs
%     h   real full double array; its row count m is the number of sums
%         (a row vector: one sum; an m-by-n matrix: its first column).
%     l   real full double array, at least m elements.
%     y   real full double array, at least m elements.
%   The first m values of each are taken in storage (column-major) order,
%   whatever the shapes of l and y.
%
%   Outputs
%     hi  m-by-1 high parts.
%     lo  m-by-1 low parts.
%
%   Threads.  Long arrays (hundreds of thousands of sums) are shared among
%   threads; shorter calls run on one thread.  The results are the same bits
%   for every thread count.  A call uses at most the smallest of:
%   OMP_NUM_THREADS, when that environment variable holds a positive count
%   (read at every call); in MATLAB, maxNumCompThreads; and the CPUs the
%   process may run on (its affinity mask, as taskset, a cluster job or a
%   container sets it, and on Linux its cgroup CPU quota), never the
%   machine's total count.  MATLAB's parfor workers take one thread each
%   (maxNumCompThreads is 1 there).  When several Octave or MATLAB processes
%   run at once, set one thread in each: setenv('OMP_NUM_THREADS', '1').  A
%   cluster job's CPU allocation is honoured without a setting.  The threads
%   end before the call returns, so "clear ddsum" is safe at any time.  Where
%   threads start and how many a call takes: docs/performance.md of the
%   project.
%
%   Example
%     [hi, lo] = ddsum([1; 1], [0; 2^-60], [2^53; 1])
%                          % hi = [2^53; 2], lo = [1; 2^-60]: both exact
%
%   Bad arguments raise an error with the identifier ddsum:<reason>, the
%   message naming the argument and what it received:
%     nargin, nargout  not 3 inputs, or more than 2 outputs; the message
%                      shows the call form
%     notDouble        h, l or y is not a real full double array
%     badSize          h has 2^31 rows or more
%     tooShort         l or y (or h itself) holds fewer than rows(h) values
%
%   See also PLUS, EPS.

  error ('ddsum:notBuilt', ...
         'ddsum is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

## Tests (Octave): element-wise double-double addition (h + l) + y.

%!function [s, lo] = dd_oracle (h, l, y)
%!  m = rows (h);
%!  s = zeros (m, 1);
%!  lo = zeros (m, 1);
%!  for i = 1:m
%!    if (abs (y(i)) > abs (h(i)))
%!      s(i) = y(i) + h(i);
%!      e = h(i) - (s(i) - y(i));
%!      lo(i) = l(i) + e;
%!    else
%!      t = l(i) + y(i);
%!      s(i) = h(i) + t;
%!      lo(i) = (l(i) - (t - y(i))) + (t - (s(i) - h(i)));
%!    endif
%!  endfor
%!endfunction

%!function ok = samebits (a, b)
%!  ok = isequal (size (a), size (b)) ...
%!       && isequal (typecast (a(:), "uint64"), typecast (b(:), "uint64"));
%!endfunction

## Worked values: 2^53 + 1 carried by the pair; equal magnitudes take the second branch.
%!test
%! [s, lo] = ddsum ([1; 1], [0; 2^-60], [2^53; 1]);
%! assert (s, [2^53; 2]);
%! assert (lo, [1; 2^-60]);

## y = -h gives +0, +0; l does not choose the branch (the two branches differ for l = 1e300).
%!test
%! [s, lo] = ddsum ([1; 1; 1.5; 1], [0; 1e300; 1e300; 1e300], [-1; 1.5; 1; 1]);
%! assert (samebits (s, [0; 2.5; 1e300; 1e300]));
%! assert (samebits (lo, [0; 1e300; 0; 0]));

## NaN and infinities.
%!test
%! [s, lo] = ddsum ([NaN; 2; Inf; 2; Inf], [1; 1; 1; 1; 0], [2; NaN; 2; -Inf; -Inf]);
%! assert (isnan (s), logical ([1; 1; 0; 0; 1]));
%! assert (s(3:4), [Inf; -Inf]);
%! assert (all (isnan (lo)));

## m comes from the rows of h alone: no rows, or a row vector (one element), and longer l, y.
%!test
%! [s, lo] = ddsum (zeros (0, 3), [], []);
%! assert (size (s), [0 1]);
%! assert (size (lo), [0 1]);
%!test
%! [s, lo] = ddsum ([1 5 6], [0 7], [2^53 8 9 10]);
%! assert (s, 2^53);
%! assert (lo, 1);
%!test
%! s = ddsum ([1; 2], [0; 0], [3; 4]);
%! assert (s, [4; 6]);

## Random double-doubles against the plain formulas, bit for bit.
%!test
%! rand ("seed", 7);
%! for trial = 1:20
%!   m = 1 + floor (40 * rand ());
%!   h = (rand (m, 1) - 0.5) .* 2 .^ round (20 * rand (m, 1));
%!   l = h .* (rand (m, 1) - 0.5) * 2^-53;
%!   y = (rand (m, 1) - 0.5) .* 2 .^ round (40 * rand (m, 1) - 20);
%!   y(1:3:end) = -h(1:3:end);
%!   [s, lo] = ddsum (h, l, y);
%!   [s0, lo0] = dd_oracle (h, l, y);
%!   assert (samebits (s, s0));
%!   assert (samebits (lo, lo0));
%! endfor

%!error id=ddsum:nargin ddsum (1, 2)
%!error <Usage: \[hi, lo\] = ddsum\(h, l, y\)$> ddsum (1, 2)
%!error id=ddsum:nargin ddsum (1, 2, 3, 4)
%!error id=ddsum:nargout [a, b, c] = ddsum (1, 2, 3)
%!error id=ddsum:notDouble ddsum (single (1), 2, 3)
%!error id=ddsum:notDouble ddsum (1, int32 (2), 3)
%!error id=ddsum:notDouble ddsum (1, 2, complex (3, 1))
%!error id=ddsum:notDouble ddsum (1, sparse (2), 3)
%!error id=ddsum:notDouble ddsum (1, 2, true)
%!error id=ddsum:tooShort ddsum ([1; 2], [1], [1; 2])
%!error id=ddsum:tooShort ddsum ([1; 2], [1; 2], [])
%!error id=ddsum:tooShort ddsum (zeros (2, 0), [1; 2], [1; 2])

%!demo
%! % The sums are as many as h has rows: a row vector gives one.
%! [hi, lo] = ddsum ([1 1], [0 2^-60], [2^53 1]);
%! printf ('row vectors:    hi = %s, lo = %s\n', mat2str (hi', 17), mat2str (lo', 17));
%! [hi, lo] = ddsum ([1; 1], [0; 2^-60], [2^53; 1]);
%! printf ('column vectors: hi = %s, lo = %s\n', mat2str (hi', 17), mat2str (lo', 17));

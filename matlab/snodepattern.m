function varargout = snodepattern (varargin)
%SNODEPATTERN  Rows a supernodal backward solve can reach, column by column.
%   B1 = snodepattern(Lstruct, B)
%
%   Given the symbolic structure of a supernodal Cholesky factor L (its
%   pattern and its supernode partition) and the pattern of a sparse
%   right-hand side B, returns a sparse matrix of the size of B whose stored
%   entries, all 1, mark the rows of the solution X of the backward solve
%   L'*X = B that can be nonzero.  The granularity is the supernode: for
%   each column of B, a supernode is untouched, reached in full, or, where
%   the column has rows in it, reached from its first row up to the
%   column's last row in it.  A supernode is reached in full when its chain
%   of below-supernodes (the supernode holding the first row of L below its
%   diagonal block, in its first column, and so on) leads to one where the
%   column has rows.  The values of L and B never matter.
%
%   Which partitions give the exact reach
%     The result is exactly the pattern of L'\B without cancellation (row j
%     of a column when j or one of its ancestors in the elimination tree is
%     a row of that column of B; the parent of column j is the first row
%     below the diagonal in column j of L) when every column j that is not
%     the first of its supernode
%       - has column j-1 as its only child in the elimination tree: the
%         parent of j-1 is j and no other column has the parent j, and
%       - has the pattern of column j-1 without row j-1.
%     Fundamental supernodes are the longest runs of such columns; any
%     finer partition of them is exact too, xsuper = 1:m+1 (every column
%     its own supernode) among them.  Other partitions give a superset, or
%     miss rows: when the patterns in a supernode are nested (the second
%     condition holds) but a later column has another child, whole
%     supernodes below it are reached that L'\B does not reach; when the
%     patterns are not nested, rows of the reach can be missing.  In the
%     example below, supernode {4,5,6} is nested but not fundamental
%     (column 6 has the children 3 and 5): column 1 of B1 holds rows 1 to
%     5, where L'\B reaches rows 1, 2, 4 and 5; with xsuper = 1:7 the
%     result is those four rows.
%
%   Inputs
%     Lstruct  struct with the fields
%       L       m-by-m real sparse matrix: the pattern of the lower
%               triangular factor.  In the first column of every supernode
%               the rows are the supernode's own rows, then the rows below.
%       xsuper  real full double vector (row or column) of nsuper + 1
%               entries, the 1-based partition: supernode s holds rows and
%               columns xsuper(s) to xsuper(s+1) - 1; xsuper(1) = 1, rising
%               strictly to xsuper(end) = m + 1.  Values are truncated
%               toward zero.
%     B        m-by-n real sparse matrix; only its pattern is read.
%
%   Output
%     B1       m-by-n real sparse matrix, every stored entry 1, rows
%              ascending within each column.
%
%   Example
%     % m = 6, supernodes {1,2}, {3}, {4,5,6}; below-supernodes 3, 3, none
%     L = sparse([1 2 4 5 2 4 5 3 6 4 5 6 5 6 6], ...
%                [1 1 1 1 2 2 2 3 3 4 4 4 5 5 6], 1, 6, 6);
%     Lstruct = struct('L', L, 'xsuper', [1 3 4 7]);
%     B = sparse([5 3 2 5], [1 2 3 3], 1, 6, 3);
%     full(snodepattern(Lstruct, B))   % columns: rows 1-5, row 3, rows 1-5
%
%   Bad arguments raise an error with the identifier snodepattern:<reason>,
%   the message naming the argument and what it received:
%     nargin, nargout  not 2 inputs, or more than 1 output; the message
%                      shows the call form
%     notStruct        Lstruct is not a struct with an element
%     noField          Lstruct has no field L or no field xsuper
%     notSparse        Lstruct.L or B is not a real sparse matrix
%     notDouble        Lstruct.xsuper is not a real full double array
%     badSize          L is not square, B has another row count, or a size
%                      does not fit in 32 bits
%     tooShort         Lstruct.xsuper is empty
%     badPartition     Lstruct.xsuper does not rise strictly from 1 to m + 1
%     badFactor        the structure of L is unusable: inconsistent column
%                      starts, or the first column of a supernode without
%                      its rows; an entry above the diagonal is named, as
%                      from an upper factor U given for L (pass U')
%     badPattern       B's column starts or row indices are unusable
%     outOfMemory      the host has no memory for the result
%
%   See also SPARSE, CHOL, SYMBFACT.

  error ('snodepattern:notBuilt', ...
         'snodepattern is a compiled module that is not built here: run make_modules, or install the conekernels package.');
end

## Tests (Octave): the worked example, the edge cases, random symbolic factors
## against a brute-force walk of the supernodal tree, and the refused inputs.

## The pattern of the Cholesky factor of the symmetric pattern A (no cancellation):
## eliminating column k joins every pair of its rows below k.
%!function L = symbolic_cholesky (A)
%!  m = rows (A);
%!  L = tril (logical (A)) | logical (speye (m));
%!  L = full (L);
%!  for k = 1:m
%!    r = k + find (L(k+1:m, k));
%!    L(r, r) = true;
%!  endfor
%!  L = sparse (tril (L));
%!endfunction

## Fundamental supernodes of L, 1-based starts with m + 1 last: column j joins the supernode
## of j - 1 when it is j - 1's parent and only child and its pattern is j - 1's minus row j - 1.
%!function xsuper = fundamental_supernodes (L)
%!  m = rows (L);
%!  cnt = full (sum (L ~= 0, 1));
%!  parent = zeros (1, m);
%!  for j = 1:m
%!    r = find (L(j+1:m, j), 1);
%!    if (! isempty (r))
%!      parent(j) = j + r;
%!    endif
%!  endfor
%!  children = zeros (1, m);
%!  for j = 1:m
%!    if (parent(j) > 0)
%!      children(parent(j)) += 1;
%!    endif
%!  endfor
%!  xsuper = 1;
%!  for j = 2:m
%!    if (! (parent(j-1) == j && children(j) == 1 && cnt(j) == cnt(j-1) - 1))
%!      xsuper(end+1) = j;
%!    endif
%!  endfor
%!  xsuper(end+1) = m + 1;
%!endfunction

## The rows each column of B reaches: a supernode with a hit somewhere up its below-chain in
## full, otherwise from its first row to the column's last row in it.
%!function P = backward_reach (L, xsuper, B)
%!  [m, n] = size (B);
%!  nsuper = numel (xsuper) - 1;
%!  snode = zeros (1, m);
%!  for s = 1:nsuper
%!    snode(xsuper(s):xsuper(s+1)-1) = s;
%!  endfor
%!  below = zeros (1, nsuper);
%!  for s = 1:nsuper
%!    c = xsuper(s);
%!    r = find (L(:, c));
%!    r = r(r >= xsuper(s+1));
%!    if (! isempty (r))
%!      below(s) = snode(r(1));
%!    endif
%!  endfor
%!  P = false (m, n);
%!  for j = 1:n
%!    lastrow = zeros (1, nsuper);
%!    for i = find (B(:, j))'
%!      lastrow(snode(i)) = max (lastrow(snode(i)), i);
%!    endfor
%!    for s = 1:nsuper
%!      hit = false;
%!      t = below(s);
%!      while (t > 0 && ! hit)
%!        hit = lastrow(t) > 0;
%!        t = below(t);
%!      endwhile
%!      if (hit)
%!        last = xsuper(s+1) - 1;
%!      else
%!        last = lastrow(s);
%!      endif
%!      P(xsuper(s):last, j) = true;
%!    endfor
%!  endfor
%!endfunction

## The result has B's size, exactly the wanted pattern, values 1 and room for max(nnz, 1).
%!function check_pattern (B1, want)
%!  assert (issparse (B1));
%!  assert (size (B1), size (want));
%!  assert (B1 ~= 0, sparse (logical (want)));
%!  assert (nonzeros (B1), ones (nnz (want), 1));
%!  assert (nzmax (B1), max (nnz (want), 1));
%!endfunction

%!function S = example_factor (xsuper)
%!  i = [1 2 4 5 2 4 5 3 6 4 5 6 5 6 6];
%!  j = [1 1 1 1 2 2 2 3 3 4 4 4 5 5 6];
%!  S = struct ("L", sparse (i, j, 1, 6, 6), "xsuper", xsuper);
%!endfunction

%!function B = cols (m, c)
%!  B = sparse (m, numel (c));
%!  for j = 1:numel (c)
%!    B(c{j}, j) = 1;
%!  endfor
%!endfunction

%!shared S, B
%! S = example_factor ([1 3 4 7]);
%! B = cols (6, {5});

## m = 6, supernodes {1,2}, {3}, {4,5,6}; supernodes 1 and 2 hang below the root 3.
%!test
%! B1 = snodepattern (S, cols (6, {5, 3, [2 5]}));
%! check_pattern (B1, cols (6, {1:5, 3, 1:5}));

%!test
%! ex = S;
%! chain = struct ("L", sparse (tril (ones (5))), "xsuper", [1 3 5 6]);
%! blk = struct ("L", sparse (blkdiag (tril (ones (2)), tril (ones (3)))), "xsuper", [1 3.9 6]);
%! cases = {
%!   "empty columns",             ex,    cols(6, {[], 5, []}),       cols(6, {[], 1:5, []})
%!   "no columns",                ex,    sparse(6, 0),               sparse(6, 0)
%!   "root row, all below it",    ex,    cols(6, {4, 6}),            cols(6, {1:4, 1:6})
%!   "leaf to its last row",      ex,    cols(6, {1, [1 2], 3}),     cols(6, {1, 1:2, 3})
%!   "two leaves",                ex,    cols(6, {[1 3]}),           cols(6, {[1 3]})
%!   "chain: lower one in full",  chain, cols(5, {[1 3], 1}),        cols(5, {1:3, 1})
%!   "chain: top reaches all",    chain, cols(5, {[1 5], 5}),        cols(5, {1:5, 1:5})
%!   "3.9 is 3",                  blk,   cols(5, {4}),               cols(5, {3:4})
%! };
%! for k = 1:rows (cases)
%!   B1 = snodepattern (cases{k, 2}, cases{k, 3});
%!   check_pattern (B1, cases{k, 4});
%! endfor

## xsuper as a row or a column, and truncated toward zero.
%!test
%! want = cols (6, {1:5, 3});
%! for x = {[1 3 4 7], [1; 3; 4; 7], [1.5 3.9 4.999 7.25]}
%!   check_pattern (snodepattern (example_factor (x{1}), cols (6, {5, 3})), want);
%! endfor

## No entry at all: one spare entry, row 1 with value 1; also for an empty factor.
%!test
%! for Bs = {sparse(6, 2), sparse(6, 0)}
%!   B1 = snodepattern (S, Bs{1});
%!   check_pattern (B1, Bs{1});
%! endfor
%! for n = [0 3]
%!   B1 = snodepattern (struct ("L", sparse (0, 0), "xsuper", 1), sparse (0, n));
%!   check_pattern (B1, sparse (0, n));
%! endfor

## The values of L and B never matter, and a call without outputs still gives the result.
%!test
%! T = S;
%! T.L(1, 1) = NaN;
%! Bv = cols (6, {[2 5]});
%! Bv(2, 1) = -Inf;
%! snodepattern (T, Bv);
%! check_pattern (ans, cols (6, {1:5}));

## Random SPD patterns: the symbolic factor and its fundamental supernodes against the
## brute-force reach; the large cases have many dense-ish columns, so the row-index buffer
## (4m + nnz(B) to start with) grows.
%!test
%! rand ("seed", 42);
%! grew = false;
%! for trial = 1:12
%!   large = mod (trial, 3) == 0;
%!   if (large)
%!     m = 150 + floor (100 * rand ());
%!     A = sprand (m, m, 0.01);
%!     Bt = sprand (m, 60, 0.05);
%!   else
%!     m = 1 + floor (40 * rand ());
%!     A = sprand (m, m, 0.06);
%!     Bt = sprand (m, 1 + floor (10 * rand ()), 0.1);
%!   endif
%!   A = A + A' + m * speye (m);
%!   L = symbolic_cholesky (A);
%!   xsuper = fundamental_supernodes (L);
%!   if (mod (trial, 2))
%!     xsuper = xsuper';
%!   endif
%!   want = backward_reach (L, xsuper, Bt);
%!   check_pattern (snodepattern (struct ("L", L, "xsuper", xsuper), Bt), want);
%!   counts = [0, cumsum(sum (want, 1))];
%!   cap = 4 * m + nnz (Bt);
%!   for j = 1:columns (Bt)
%!     if (m + counts(j) > cap)
%!       cap += m + counts(j);
%!       grew = true;
%!     endif
%!   endfor
%! endfor
%! assert (grew);

## The symbolic factor agrees with a numeric one on a small case.
%!test
%! rand ("seed", 3);
%! A = sprand (30, 30, 0.08);
%! A = A + A' + 30 * speye (30);
%! assert (symbolic_cholesky (A), chol (A)' ~= 0);

## Refused inputs.
%!error id=snodepattern:nargin snodepattern (S)
%!error <Usage: B1 = snodepattern\(Lstruct, B\)$> snodepattern (S)
%!error <above its diagonal \(row 1 of column 2\); it must be the lower triangular factor: for an upper factor U, pass U'\.> snodepattern (struct ("L", S.L', "xsuper", [1 3 4 7]), B)
%!error id=snodepattern:badFactor snodepattern (struct ("L", S.L', "xsuper", [1 3 4 7]), B)
%!error id=snodepattern:nargin snodepattern (S, B, B)
%!error id=snodepattern:nargout [a, b] = snodepattern (S, B)
%!error id=snodepattern:notStruct snodepattern (S.L, B)
%!error id=snodepattern:notStruct snodepattern (struct ("L", {}, "xsuper", {}), B)
%!error id=snodepattern:noField snodepattern (struct ("xsuper", [1 3 4 7]), B)
%!error id=snodepattern:noField snodepattern (struct ("L", S.L), B)
%!error id=snodepattern:notSparse snodepattern (struct ("L", full (S.L), "xsuper", [1 3 4 7]), B)
%!error id=snodepattern:notSparse snodepattern (struct ("L", S.L * 1i, "xsuper", [1 3 4 7]), B)
%!error id=snodepattern:notSparse snodepattern (S, full (B))
%!error id=snodepattern:notSparse snodepattern (S, B * 1i)
%!error id=snodepattern:notDouble snodepattern (struct ("L", S.L, "xsuper", int32 ([1 3 4 7])), B)
%!error id=snodepattern:notDouble snodepattern (struct ("L", S.L, "xsuper", sparse ([1 3 4 7])), B)
%!error id=snodepattern:notDouble snodepattern (struct ("L", S.L, "xsuper", [1 3 4 7] * 1i), B)
%!error id=snodepattern:badSize snodepattern (struct ("L", S.L(:, 1:5), "xsuper", [1 3 4 7]), B)
%!error id=snodepattern:badSize snodepattern (S, sparse (5, 1))
%!error id=snodepattern:tooShort snodepattern (struct ("L", S.L, "xsuper", []), B)

%!test
%! bad = {[1 3 4 NaN], [1 3 Inf 7], [2 3 4 7], [0.5 3 4 7], [-1 3 4 7], [1 3 3 7], ...
%!        [1 4 3 7], [1 3 4 6], [1 3 4 8], [1 3 4 7 7], 1:8, [1 3 3.5 7], [1 3 1e300 7]};
%! for k = 1:numel (bad)
%!   try
%!     snodepattern (example_factor (bad{k}), B);
%!     error ("test:noError", "xsuper %s was accepted", mat2str (bad{k}));
%!   catch err
%!     assert (strcmp (err.identifier, "snodepattern:badPartition"), mat2str (bad{k}));
%!   end_try_catch
%! endfor

## A supernode's first column that does not begin with the supernode's rows: too short, or
## long enough but without the supernode's second row.
%!error id=snodepattern:badFactor snodepattern (struct ("L", speye (6), "xsuper", [1 3 4 7]), B)
%!error id=snodepattern:badFactor snodepattern (struct ("L", sparse (tril (ones (5))) - sparse (2, 1, 1, 5, 5), "xsuper", [1 3 6]), sparse (5, 1))

## Only what passes 32 bits is refused: calls whose true reach is small are accepted however
## deep a bound on the tree would guess it (every column its own supernode).
%!test
%! m = 46400;
%! assert (isequal (snodepattern (struct ("L", speye (m), "xsuper", 1:m+1), speye (m)), speye (m)));
%!test
%! m = 1e5;
%! n = 11000;
%! P = snodepattern (struct ("L", speye (m), "xsuper", 1:m+1), sparse (m * ones (1, n), 1:n, 1, m, n));
%! assert (nnz (P), n);
%! assert (all (find (P) == (m:m:m*n)'));

## A host out of memory while the row buffer grows (Octave's mxRealloc returns NULL): a
## clean error, in a child Octave whose address space is capped at 3 GB.  The rows of 4e5
## columns that each reach all 1000 rows of one supernode need more than that.
%!test
%! if (! isunix ())
%!   return;
%! endif
%! octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%! call = ["addpath ('" fileparts(which ("snodepattern")) "'); m = 1000; n = 400000; " ...
%!         "Ls = struct ('L', sparse (1:m, ones (1, m), 1, m, m), 'xsuper', [1 m+1]); " ...
%!         "B = sparse (m * ones (1, n), 1:n, 1, m, n); " ...
%!         "try, P = snodepattern (Ls, B); disp ('no error'); " ...
%!         "catch err, disp (err.identifier); end"];
%! [status, out] = system (sprintf ('ulimit -v 3000000; "%s" --no-gui --norc --quiet --eval "%s" 2>&1', ...
%!                                  octave, call));
%! assert (status != 139 && isempty (strfind (out, "Segmentation")), out);
%! assert (! isempty (regexp (out, "snodepattern:outOfMemory|Octave:out-of-memory|out of memory", "once")), out);

## The exact reach, as the help defines it: row j when j or an elimination-tree ancestor of j
## is a row of the column.  Fundamental supernodes, any split of them and 1:m+1 give exactly
## that; the help's nested but not fundamental example gives a strict superset.
%!function R = exact_reach (L, B)
%!  m = rows (L);
%!  R = full (B ~= 0);
%!  for j = m:-1:1
%!    anc = j + find (L(j+1:m, j));
%!    R(j, :) = R(j, :) | any (R(anc, :), 1);
%!  endfor
%!endfunction

%!test
%! rand ("seed", 17);
%! for trial = 1:40
%!   m = 1 + floor (30 * rand ());
%!   A = sprand (m, m, 0.08);
%!   A = A + A' + m * speye (m);
%!   L = symbolic_cholesky (A);
%!   Bt = sprand (m, 4, 0.1);
%!   want = exact_reach (L, Bt);
%!   fund = fundamental_supernodes (L);
%!   inner = setdiff (1:m, fund);
%!   split = sort ([fund, inner(rand (size (inner)) < 0.5)]);
%!   for xs = {fund, split, 1:m+1}
%!     got = snodepattern (struct ("L", L, "xsuper", xs{1}), Bt);
%!     assert (isequal (full (got ~= 0), want), "xsuper %s", mat2str (xs{1}));
%!   endfor
%! endfor
%! want = exact_reach (S.L, B);
%! assert (find (want)', [1 2 4 5]);
%! assert (find (snodepattern (S, B))', 1:5);
%! assert (find (snodepattern (example_factor (1:7), B))', [1 2 4 5]);

%!demo
%! % The factor's pattern, B and the rows reached, side by side; supernodes {1,2}, {3}, {4,5,6}.
%! L = sparse ([1 2 4 5 2 4 5 3 6 4 5 6 5 6 6], [1 1 1 1 2 2 2 3 3 4 4 4 5 5 6], 1, 6, 6);
%! B = sparse ([5 3 2 5], [1 2 3 3], 1, 6, 3);
%! B1 = snodepattern (struct ('L', L, 'xsuper', [1 3 4 7]), B);
%! E = snodepattern (struct ('L', L, 'xsuper', 1:7), B);
%! printf ('row   pattern of L    B       B1      xsuper = 1:7 (exact)\n');
%! for i = 1:6
%!   printf ('%2d    %s   %s   %s   %s\n', i, sprintf ('%d ', full (L(i,:) ~= 0)), ...
%!           sprintf ('%d ', full (B(i,:) ~= 0)), sprintf ('%d ', full (B1(i,:))), ...
%!           sprintf ('%d ', full (E(i,:))));
%! end
%! % {4,5,6} is not fundamental (column 6 has the children 3 and 5), so B1 also marks row 3.

## The cone structure K as the cone modules take it from Octave: each K below is let through
## and gives, bit for bit, the results of the plain K it stands for.  A scalar of any numeric,
## logical or char class, full or sparse, real or complex, is its first element (of a sparse
## one its first stored value), its real part, as a double; a field no walk uses holds
## anything; an empty struct array is the empty cone.  Then the refused calls: a field named as
## one of K's own but for case, and the messages, which say what was received.

%!function same_results (fn, nout, args, K, plain)
%!  got = cell (1, nout);
%!  want = cell (1, nout);
%!  [got{:}] = fn (args{:}, K);
%!  [want{:}] = fn (args{:}, plain);
%!  for k = 1:nout
%!    assert (size (got{k}), size (want{k}));
%!    assert (typecast (got{k}(:), 'uint64'), typecast (want{k}(:), 'uint64'));
%!  end
%!endfunction

## The Lorentz modules, l = 1 and q = [3 2].
%!test
%! plain = struct ('l', 1, 'q', [3 2]);
%! pre = {'s', 2, 'rsdpN', 1, 'blkstart', [2 NaN NaN 7 NaN]};
%! cases = {
%!   struct('l', true, 'q', [3 2])
%!   struct('l', int32 (1), 'q', [3 2])
%!   struct('l', uint8 (1), 'q', [3 2])
%!   struct('l', single (1.75), 'q', [3 2])
%!   struct('l', complex (1, 5), 'q', [3 2])
%!   struct('l', sparse (1), 'q', [3 2])
%!   struct('l', sparse (complex (1.5, -4)), 'q', [3 2])
%!   struct('l', sparse ([0 complex(1, 2)]), 'q', [3 2])
%!   struct('l', 1, 'q', [3 2], 's', [2 3], 'rsdpN', sparse (complex (1, 1)))
%!   struct('l', 1, 'q', [3 2], 'f', sparse (complex (NaN, 2)))
%!   struct('l', 1:3, 'q', [3 2])
%!   struct('l', 1, 'q', [3 2], 's', [2 3], 'rsdpN', int8 (1))
%!   struct('l', 1, 'q', [3 2], 'f', -1)
%!   struct('l', 1, 'q', [3 2], 'f', [])
%!   struct('l', 1, 'q', [3 2], 'f', 1e300)
%!   struct('l', 1, 'q', [3 2], 'f', NaN)
%!   struct('l', 1, 'q', [3 2], 'f', {{}})
%!   struct('l', 1, 'q', [3 2], 'f', 'abc')
%!   struct('l', 1, 'q', [3 2], 'rLen', -1)
%!   struct('l', 1, 'q', [3 2], 'rLen', [])
%!   struct('l', 1, 'q', [3 2], 'rLen', [], 'hLen', [], 'qMaxn', [], 'rMaxn', [], 'hMaxn', [])
%!   struct('l', 1, 'q', [3 2], 'rLen', [], 'hLen', -1, 'qMaxn', NaN, 'rMaxn', {{}}, 'hMaxn', 1e300, pre{:})
%!   struct('l', 1, 'q', [3 2], 'rLen', sparse (complex (2, 1)), 'hLen', sparse (1, 1) * 1i, 'qMaxn', sparse (complex (NaN, 1)), 'rMaxn', sparse (complex (-3, 1)), 'hMaxn', sparse (complex (1e300, 1)), pre{:})
%!   struct('l', 1, 'q', [3 2], 'Solver', 1, 'sdp', {{}}, 'Ss', 2)
%!   struct('l', 1, 'q', [3 2], 's', NaN)
%!   struct('l', 1, 'q', [3 2], 's', [-2 1e300 0.5])
%! };
%! x = [9; 3; 1; 1; 2; 1];
%! d = [2; 1];
%! z = [1; 0; -0.5; 2; 1];
%! dirv = {[0.5; 3; 1; 4; 1; 1], [1; 2], [0; 2; 1; 1; 3; 1], [1; 1], [2; 1; 5; 1; 1], ...
%!         [0; 1; 2; 1; 3], [1; 2]};
%! for i = 1:numel (cases)
%!   K = cases{i};
%!   same_results (@lornegroot, 1, {x, d}, K, plain);
%!   same_results (@lorwmul, 1, {x, d, z}, K, plain);
%!   same_results (@lordirv, 3, dirv, K, plain);
%! end
%! ## The example of the issue that asked for this.
%! assert (lornegroot ([7; 3; 1; 1], [1; 1], struct ('l', true, 'q', 3)), ...
%!         lornegroot ([7; 3; 1; 1], [1; 1], struct ('l', 1, 'q', 3)));

## conechol, l = 1, q = [3 2], s = [2 2] with one real block; it uses the precomputed rLen,
## hLen, rMaxn and hMaxn when all six are there, and qMaxn never.
%!test
%! plain = struct ('l', 1, 'q', [3 2], 's', [2 2], 'rsdpN', 1);
%! blk = [2 0 0 7 11 19];
%! prePlain = struct ('l', 1, 'q', [3 2], 's', [2 2], 'rsdpN', 1, 'rLen', 2, 'hLen', 2, ...
%!                    'qMaxn', 3, 'rMaxn', 2, 'hMaxn', 2, 'blkstart', blk);
%! cases = {
%!   struct('l', true, 'q', [3 2], 's', [2 2], 'rsdpN', int32 (1)), plain
%!   struct('l', 1, 'q', [3 2], 's', [2 2], 'rsdpN', single (1)), plain
%!   struct('l', 1, 'q', [3 2], 's', [2 2], 'rsdpN', true), plain
%!   struct('l', 1, 'q', [3 2], 's', [2 2], 'rsdpN', 1, 'f', [], 'rLen', []), plain
%!   struct('l', 1, 'q', [3 2], 's', [2 2], 'rsdpN', 1, 'rLen', int32 (2), 'hLen', int32 (2), ...
%!          'qMaxn', int32 (3), 'rMaxn', int32 (2), 'hMaxn', int32 (2), 'blkstart', blk), prePlain
%!   struct('l', 1, 'q', [3 2], 's', [2 2], 'rsdpN', 1, 'rLen', single (2), 'hLen', single (2), ...
%!          'qMaxn', [], 'rMaxn', single (2), 'hMaxn', single (2), 'blkstart', blk), prePlain
%!   struct('l', 1, 'q', [3 2], 's', [2 2], 'rsdpN', 1, 'rLen', 2, 'hLen', 2, ...
%!          'qMaxn', NaN, 'rMaxn', 2, 'hMaxn', 2, 'blkstart', blk), prePlain
%!   struct('l', sparse (complex (1, 1)), 'q', [3 2], 's', [2 2], 'rsdpN', sparse (complex (1.5, -1))), plain
%!   struct('l', 1, 'q', [3 2], 's', [2 2], 'rsdpN', 1, 'f', sparse (complex (-1, 1)), ...
%!          'rLen', sparse (complex (2, 7)), 'hLen', sparse (complex (2, 7)), 'qMaxn', sparse (complex (NaN, 1)), ...
%!          'rMaxn', sparse (complex (2, 7)), 'hMaxn', sparse (complex (2, 7)), 'blkstart', blk), prePlain
%!   struct('l', 1, 'q', [3 2], 's', [2 2], 'rsdpN', 1, 'S', 5, 'Q', 2), plain
%! };
%! x = [7; 3; 1; 1; 2; 1; 4; 1; 1; 3; 5; 1; 1; 6; 0; -0.5; 0.5; 0];
%! for i = 1:size (cases, 1)
%!   for nout = [3 4]
%!     same_results (@conechol, nout, {x}, cases{i, 1}, cases{i, 2});
%!   end
%! end

## An empty struct array, with fields or without, is the empty cone, as struct () is.
%!test
%! x = [1; 2; 3];
%! for K = {struct([]), struct('l', {}, 'q', {}), repmat(struct('l', 3, 'q', 2), 1, 0)}
%!   same_results (@lornegroot, 1, {x, []}, K{1}, struct ());
%!   same_results (@lorwmul, 1, {x, [], []}, K{1}, struct ());
%!   same_results (@lordirv, 3, {x, [], x, [], [], x, []}, K{1}, struct ());
%!   same_results (@conechol, 4, {x}, K{1}, struct ());
%! end

## Still refused: what a walk uses must hold a count, and what conepars reads as doubles must
## be doubles.
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', 3, 'l', {{1}}))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', 3, 'l', []))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', 3, 's', 2, 'rsdpN', []))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', 3, 's', 2, 'rsdpN', int8 (-1)))
%!error id=lornegroot:badCone lornegroot ([1; 0; 0], 1, struct ('q', 3, 's', single (2)))
%!error id=conechol:badCone conechol (ones (9, 1), struct ('q', 2, 's', 2, 'rsdpN', 1, 'rLen', [], 'hLen', 0, 'qMaxn', 2, 'rMaxn', 2, 'hMaxn', 0, 'blkstart', [0 99 2 6]))

## A field named as one of K's own but for case, while the exact name is absent, is refused in
## every cone module with the name it stands for.
%!test
%! x = [2; 1; 1]; d = 1;
%! calls = {@(K) conechol(x, K), @(K) lornegroot(x, d, K), @(K) lorwmul(x, d, x, K), ...
%!          @(K) lordirv(x, d, x, d, x, x, d, K)};
%! cases = {struct('q', 3, 'S', 2),                's'
%!          struct('Q', 3),                        'q'
%!          struct('q', 3, 'L', 1),                'l'
%!          struct('q', 3, 's', 2, 'RsdpN', 0),    'rsdpN'
%!          struct('q', 3, 'qmaxn', 3),            'qMaxn'
%!          struct('q', 3, 'BLKSTART', [1 1 4 4]), 'blkstart'};
%! for i = 1:rows (cases)
%!   given = setdiff (fieldnames (cases{i,1}), {'q', 's'}){1};
%!   for c = calls
%!     try
%!       c{1} (cases{i,1});
%!       error ('K.%s was accepted', given);
%!     catch err
%!       assert (regexp (err.identifier, '^\w+:badCone$', 'once'), 1, err.message);
%!       want = sprintf ('K.%s is not read (field names are case-sensitive); did you mean K.%s?', given, cases{i,2});
%!       assert (strfind (err.message, want) > 0, err.message);
%!     end
%!   end
%! end

## Messages: what was received, counts in the singular or plural, the module named once (by
## Octave itself).
%!error <^lornegroot: x must be a real full double array; it is a 1x1 struct\.$> lornegroot (struct (), 1, struct ('q', 3))
%!error <^conechol: x must be a real full double array; it is an 11x1 int8 array\.$> conechol (int8 (ones (11, 1)), struct ('q', 3))
%!error <^ddsum: l has 1 element; h has 2 rows\.$> ddsum ([1; 2], 1, [1; 2])
%!error <^ddsum: y has 0 elements; h has 1 row\.$> ddsum (1, 1, [])
%!error <^conechol: K\.rsdpN is 2; K has 1 PSD block\.$> conechol ([1; 0; 0; 1], struct ('s', 2, 'rsdpN', 2))
%!error <^lornegroot: d has 1 element; K has 2 Lorentz blocks\.$> lornegroot ([1; 0; 0; 1], 1, struct ('q', [3 1]))
%!error <^lornegroot: K\.l must hold a count; it is a 1x2 cell array\.$> lornegroot ([1; 0; 0], 1, struct ('q', 3, 'l', {{1, 2}}))
%!error <^lornegroot: K must be a cone structure \(a struct\); it is a 1x3 double array\.$> lornegroot ([1; 0; 0], 1, 1:3)
%!error <^snodepattern: Lstruct must be a non-empty struct; it is a 0x0 struct\.$> snodepattern (struct ([]), sparse (1, 1))

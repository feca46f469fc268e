## Large outputs are made by Octave and handed back without a copy; they hold the same bits as
## the small outputs of the same calls, belong to the caller alone (a later call or a change
## to one result leaves every other one as it was), and do not depend on a function named
## zeros on the caller's path.  Each case's output has more than 2^17 entries; its leading
## part is compared with the whole output of the same call on the leading blocks alone.

%!function same_bits (got, want, what)
%!  assert (isequal (size (got), size (want)), "%s: size", what);
%!  assert (isequal (typecast (got(:), "uint64"), typecast (want(:), "uint64")), "%s", what);
%!endfunction

## nb random positive definite blocks of order 8, one after another.
%!function x = definite_blocks (nb)
%!  x = zeros (64 * nb, 1);
%!  for b = 1:nb
%!    G = rand (8) - 0.5;
%!    A = G' * G + eye (8);
%!    x(64 * (b - 1) + (1:64)) = A(:);
%!  endfor
%!endfunction

## Each row: a name, the call on all the blocks, the call on the leading ones, and how many
## leading entries of each output the second call gives (one count per output).
%!function cases = large_calls ()
%!  rand ("seed", 7);
%!  nb = 2500;
%!  x = definite_blocks (nb);
%!  bad = x;
%!  bad(64 * 1999 + 1) = -1;  # block 2000 is not positive definite
%!  Ks = struct ("s", repmat (8, 1, nb));
%!  Kl = struct ("s", repmat (8, 1, 5));
%!  nq = 30000;
%!  q = repmat ([3; 1; 0.5; -0.25; 0.125], nq, 1) .* (1 + rand (5 * nq, 1) / 8);
%!  d = sqrt ((q(1:5:end) .^ 2 - (q(2:5:end) .^ 2 + q(3:5:end) .^ 2 + q(4:5:end) .^ 2 + q(5:5:end) .^ 2)) / 2);
%!  Kq = struct ("q", repmat (5, 1, nq));
%!  Kr = struct ("q", repmat (5, 1, 20));
%!  r = q(1:100);
%!  m = 2 ^ 18;
%!  h = rand (m, 1);
%!  l = rand (m, 1) * 1e-17;
%!  y = rand (m, 1) - 0.5;
%!  cases = {
%!    "conechol",           @() conechol3 (x, Ks),   @() conechol3 (x(1:320), Kl),   [0 320 1];
%!    "conechol pivoting",  @() conechol4 (x, Ks),   @() conechol4 (x(1:320), Kl),   [0 320 1 40];
%!    "conechol, failing",  @() conechol3 (bad, Ks), @() conechol3 (bad(1:320), Kl), [0 320 0];
%!    "lornegroot",         @() {lornegroot(q, d, Kq)},          @() {lornegroot(r, d(1:20), Kr)},        100;
%!    "lorwmul",            @() {lorwmul(q, d, q, Kq)},          @() {lorwmul(r, d(1:20), r, Kr)},        100;
%!    "lordirv",            @() lordirv3 (q, d, Kq),             @() lordirv3 (r, d(1:20), Kr),           [80 100 20];
%!    "ddsum",              @() ddsum2 (h, l, y),                @() ddsum2 (h(1:100), l(1:100), y(1:100)), [100 100];
%!  };
%!endfunction

%!function out = conechol3 (x, K)
%!  out = cell (1, 3);
%!  [out{:}] = conechol (x, K);
%!endfunction
%!function out = conechol4 (x, K)
%!  out = cell (1, 4);
%!  [out{:}] = conechol (x, K);
%!endfunction
%!function out = lordirv3 (q, d, K)
%!  out = cell (1, 3);
%!  [out{:}] = lordirv (q, d, q, d, q, q, d + 1, K);
%!endfunction
%!function out = ddsum2 (h, l, y)
%!  out = cell (1, 2);
%!  [out{:}] = ddsum (h, l, y);
%!endfunction

%!test
%! cases = large_calls ();
%! for i = 1:rows (cases)
%!   [name, whole, lead, counts] = cases{i, :};
%!   first = whole ();
%!   small = lead ();
%!   keep = first;
%!   for o = 1:numel (counts)
%!     same_bits (first{o}(1:counts(o)), small{o}(1:counts(o)), sprintf ("%s, output %d", name, o));
%!     if (! isempty (keep{o}))
%!       keep{o}(1) = first{o}(1);  # a copy of its own
%!     endif
%!   endfor
%!   ## Another call, and a change to its results, leave the first results as they were.
%!   second = whole ();
%!   for o = find (counts)
%!     second{o}(1) = 42;
%!   endfor
%!   third = whole ();
%!   for o = 1:numel (counts)
%!     same_bits (first{o}, keep{o}, sprintf ("%s, output %d after later calls", name, o));
%!     same_bits (third{o}, keep{o}, sprintf ("%s, output %d of a later call", name, o));
%!   endfor
%! endfor

## After a failing block every later block of the factors holds its input.
%!test
%! rand ("seed", 5);
%! nb = 2500;
%! x = definite_blocks (nb);
%! x(64 * 1999 + 1) = -1;  # block 2000 is not positive definite
%! [~, f, ok] = conechol (x, struct ("s", repmat (8, 1, nb)));
%! assert (ok, 0);
%! same_bits (f(64 * 2000 + 1:end), x(64 * 2000 + 1:end), "blocks after the failing one");
## A function named zeros on the path changes nothing.
%!test
%! dir = tempname ();
%! mkdir (dir);
%! unwind_protect
%!   f = fopen (fullfile (dir, "zeros.m"), "w");
%!   fprintf (f, "function z = zeros (varargin)\n  z = ones (3);\nend\n");
%!   fclose (f);
%!   cases = large_calls ();
%!   want = cellfun (@(c) c (), cases(:, 2), "UniformOutput", false);
%!   warning ("off", "Octave:shadowed-function", "local");
%!   addpath (dir);
%!   got = cellfun (@(c) c (), cases(:, 2), "UniformOutput", false);
%!   for i = 1:rows (cases)
%!     for o = 1:numel (want{i})
%!       same_bits (got{i}{o}, want{i}{o}, sprintf ("%s, output %d", cases{i, 1}, o));
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   rmpath (dir);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dir, "s");
%! end_unwind_protect

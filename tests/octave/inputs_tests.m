## No module changes its inputs.  Octave hands a MEX function the caller's own data (shared
## copy-on-write), so a module writing into an input would change the caller's variable and
## every variable sharing its data.  Each case builds its inputs twice from the same maker, calls
## the module with one set, through successful and failing calls alike, and compares both sets
## bit for bit afterwards.

%!function same = samebits_deep (a, b)
%!  same = strcmp (class (a), class (b)) && isequal (size (a), size (b)) ...
%!         && issparse (a) == issparse (b);
%!  if (! same)
%!    return;
%!  endif
%!  if (isstruct (a))
%!    fa = fieldnames (a);
%!    same = isequal (fa, fieldnames (b));
%!    for e = 1:numel (a)
%!      for k = 1:numel (fa)
%!        same = same && samebits_deep (a(e).(fa{k}), b(e).(fa{k}));
%!      endfor
%!    endfor
%!  elseif (issparse (a))
%!    [ia, ja, va] = find (a);
%!    [ib, jb, vb] = find (b);
%!    same = isequal (ia, ib) && isequal (ja, jb) && samebits_deep (full (va), full (vb));
%!  elseif (isfloat (a))
%!    same = isequal (typecast (real (a(:)), "uint64"), typecast (real (b(:)), "uint64")) ...
%!           && isequal (typecast (imag (a(:)), "uint64"), typecast (imag (b(:)), "uint64"));
%!  else
%!    same = isequal (a, b);
%!  endif
%!endfunction

## Calls fn with nout outputs on the inputs from mk; returns whether the inputs survived and
## the error identifier ("" when the call succeeded).
%!function [same, id] = call_keeps (fn, nout, mk)
%!  in = mk ();
%!  ref = mk ();
%!  id = "";
%!  out = cell (1, nout);
%!  try
%!    [out{:}] = fn (in{:});
%!  catch err
%!    id = err.identifier;
%!  end_try_catch
%!  same = true;
%!  for k = 1:numel (in)
%!    same = same && samebits_deep (in{k}, ref{k});
%!  endfor
%!endfunction

%!function in = pack (varargin)
%!  in = varargin;
%!endfunction

%!function in = chol_inputs ()
%!  K = struct ("l", 1, "q", [3 2], "s", [2 2], "rsdpN", 1);
%!  A = [4 1; 1 3];
%!  x = [NaN; 3; 1; 1; 2; -0; A(:); 5; 0; 0; 6; 0; 0.5; -0.5; 7];
%!  in = {x, K};
%!endfunction

%!test
%! for nout = [0 1 3 4]
%!   [same, id] = call_keeps (@conechol, max (nout, 1), @chol_inputs);
%!   assert (same);
%!   assert (id, "");
%! endfor

%!test
%! [same, id] = call_keeps (@conechol, 4, @() pack ([1; 2; 3], struct ("s", 2, "rsdpN", 1)));
%! assert (same);
%! assert (id, "conechol:tooShort");
%! [same, id] = call_keeps (@conechol, 1, @() pack (zeros (8, 1), struct ("s", 2, "rsdpN", 3)));
%! assert (same);
%! assert (id, "conechol:badCone");

%!test
%! mk = @() pack ([9; 3; 1; 1; 2; 1], [2; 1], struct ("l", 1, "q", [3 2]));
%! [same, id] = call_keeps (@lornegroot, 1, mk);
%! assert (same && isempty (id));
%! [same, id] = call_keeps (@lornegroot, 1, @() pack ([3; 1], [], struct ("q", 2)));
%! assert (same);
%! assert (id, "lornegroot:tooShort");

%!test
%! mk = @() pack ([9; 3; 1; 1; 2; 1], [2; 1], [1; 0; -0; NaN; 2], struct ("l", 1, "q", [3 2]));
%! [same, id] = call_keeps (@lorwmul, 1, mk);
%! assert (same && isempty (id));
%! [same, id] = call_keeps (@lorwmul, 1, @() pack ([3; 1], ones (1, 1), [1; 0], struct ("q", int8 (2))));
%! assert (same);
%! assert (id, "lorwmul:badCone");

%!test
%! mk = @() pack ([0; 3; 1; 4; 1; 1], [1; 2], [0; 2; 1; 3; 0; 1], [1; 1], [2; 1; 5; 1; 1], ...
%!           [0; 1; 2; 1; 3], [1; 2], struct ("l", 1, "q", [2 3]));
%! for nout = 1:3
%!   [same, id] = call_keeps (@lordirv, nout, mk);
%!   assert (same && isempty (id));
%! endfor
%! mk = @() pack (ones(6, 1), ones(2, 1), ones(6, 1), ones(2, 1), ones(5, 1), ones(4, 1), ...
%!           ones(2, 1), struct ("l", 1, "q", [2 3]));
%! [same, id] = call_keeps (@lordirv, 3, mk);
%! assert (same);
%! assert (id, "lordirv:tooShort");

%!test
%! ## Supernodes {1, 2}, {3}, {4, 5, 6}; L's first columns hold their own rows, then below.
%! ## Every maker builds its arrays afresh: a captured array would be shared by both sets.
%! L = @() sparse ([1 2 4 5 2 4 5 3 6 4 5 6 5 6 6], [1 1 1 1 2 2 2 3 3 4 4 4 5 5 6], 1, 6, 6);
%! mk = @() pack (struct ("L", L (), "xsuper", [1 3 4 7]), sparse ([5 3 2 5], [1 2 3 3], 1, 6, 3));
%! [same, id] = call_keeps (@snodepattern, 1, mk);
%! assert (same && isempty (id));
%! mk = @() pack (struct ("L", L (), "xsuper", [1 4 3 7]), sparse ([5 3], [1 2], 1, 6, 3));
%! [same, id] = call_keeps (@snodepattern, 1, mk);
%! assert (same);
%! assert (id, "snodepattern:badPartition");

%!test
%! mk = @() pack ([1; 2^53; NaN; -0], [2^-60; 0; 1; 0], [1; 1; 2; -0]);
%! for nout = 1:2
%!   [same, id] = call_keeps (@ddsum, nout, mk);
%!   assert (same && isempty (id));
%! endfor
%! [same, id] = call_keeps (@ddsum, 1, @() pack ([1; 2], [1; 2], 3 * ones (1, 1)));
%! assert (same);
%! assert (id, "ddsum:tooShort");

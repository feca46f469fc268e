% The Octave builds against the embedded host's results on the same inputs, bit for bit.  The
% C++ module tests write the cases (crosshost_cases.m in the build folder) before this runs.

%!test
%! build = getenv ('CONEKERNELS_BUILD');
%! file = fullfile (build, 'crosshost_cases.m');
%! assert (exist (file, 'file') == 2, ['no cases in ', file]);
%! addpath (build);
%! cases = crosshost_cases ();
%! assert (numel (cases) > 0);
%! for i = 1:numel (cases)
%!   c = cases{i};
%!   got = cell (1, c.nlhs);
%!   [got{:}] = feval (c.module, c.in{:});
%!   for k = 1:numel (c.out)
%!     want = c.out{k};
%!     msg = sprintf ('%s, case %d, output %d', c.module, i, k);
%!     assert (isequal (size (got{k}), size (want)), msg);
%!     assert (issparse (got{k}) == issparse (want), msg);
%!     if (issparse (want))
%!       assert (isequal (got{k}, want), msg);
%!     else
%!       assert (isequal (typecast (got{k}(:), 'uint64'), typecast (want(:), 'uint64')), msg);
%!     end
%!   end
%! end

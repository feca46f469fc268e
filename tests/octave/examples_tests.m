% The demo and the worked example run to the end against the modules on the path; the worked
% example stops with an error when a module result is further than rounding from its plain
% computation.

%!function examples = examples_dir ()
%!  here = file_in_loadpath ('examples_tests.m');
%!  examples = fullfile (fileparts (fileparts (fileparts (here))), 'examples');
%!  assert (exist (fullfile (examples, 'worked_example.m'), 'file') == 2, 'put tests/octave on the path');
%!endfunction

%!test
%! examples = examples_dir ();
%! warning ('off', 'Octave:shadowed-function', 'local');
%! addpath (examples);
%! unwind_protect
%!   out = evalc ('cone_demo');
%! unwind_protect_cleanup
%!   rmpath (examples);
%! end_unwind_protect
%! for what = {'== conechol', '== lornegroot', '== lorwmul', '== lordirv', '== snodepattern', ...
%!             '== ddsum', 'Every module result agrees with the plain computation'}
%!   assert (! isempty (strfind (out, what{1})), ['the demo printed no "' what{1} '"']);
%! end

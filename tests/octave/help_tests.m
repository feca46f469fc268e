% The help files beside the modules: "help NAME" shows the text of NAME.m while the module
% NAME.mex takes the call, the example in each text runs, and NAME.m on its own (no module
% built) stops with NAME:notBuilt.

%!function names = module_names ()
%!  names = {'conechol', 'lornegroot', 'lorwmul', 'lordirv', 'snodepattern', 'ddsum'};
%!endfunction

%!function code = example_code (name)
%!  txt = get_help_text (name);
%!  from = regexp (txt, '\n *Example *\n', 'end', 'once');
%!  assert (! isempty (from), [name ': no Example section']);
%!  to = regexp (txt(from:end), '\n *(Bad arguments|See also)', 'start', 'once');
%!  code = txt(from+1:from+to-1);
%!endfunction

%!function run_example (code)
%!  % Its own workspace, so that one example cannot lean on another's variables.
%!  evalc (code);
%!endfunction

%!test
%! for name = module_names ()
%!   name = name{1};
%!   assert (exist (name), 3, [name ': the module is not the one that takes the call']);
%!   txt = evalc (sprintf ('help %s', name));
%!   % The call forms follow the H1 line, before the first blank line.
%!   head = regexp (txt, sprintf ('%s  [^\n]*\n( +[^\n]+\n)+', upper (name)), 'match', 'once');
%!   usage = sprintf ('^ *(\\[[^]\n]*\\]|\\w+) = %s\\(', name);
%!   assert (! isempty (regexp (head, usage, 'lineanchors', 'once')), [name ': no usage line in help']);
%!   assert (! isempty (strfind (txt, 'See also')), [name ': no See also in help']);
%! end

%!function too_many_outputs (name, nin)
%!  out = cell (1, 9);
%!  in = num2cell (1:nin);
%!  [out{:}] = feval (name, in{:});
%!endfunction

%!test
%! % A call with the wrong number of inputs or outputs is told the call form, one of the help's.
%! inputs = [2 3 4 8 2 3];
%! names = module_names ();
%! for i = 1:numel (names)
%!   name = names{i};
%!   txt = get_help_text (name);
%!   for bad = {@() feval (name), @() too_many_outputs(name, inputs(i))}
%!     try
%!       bad{1} ();
%!       error ('%s: a call of the wrong arity was accepted', name);
%!     catch err
%!       assert (regexp (err.identifier, ':narg(in|out)$', 'once') > 0, [name ': ' err.message]);
%!       usage = regexp (err.message, 'Usage: (.*)$', 'tokens', 'once');
%!       assert (! isempty (usage), [name ': no call form in: ' err.message]);
%!       assert (! isempty (strfind (txt, usage{1})), [name ': "' usage{1} '" is not in the help']);
%!     end
%!   end
%! end

%!test
%! for name = module_names ()
%!   code = example_code (name{1});
%!   try
%!     run_example (code);
%!   catch err
%!     error ('%s: the help example fails: %s', name{1}, err.message);
%!   end
%! end

%!test
%! % Each help file alone, first on the path, is what runs when the module is missing.
%! tmp = tempname ();
%! mkdir (tmp);
%! unwind_protect
%!   for name = module_names ()
%!     copyfile (file_in_loadpath ([name{1} '.m']), tmp);
%!   end
%!   addpath (tmp);
%!   for name = module_names ()
%!     assert (strcmp (which (name{1}), fullfile (tmp, [name{1} '.m'])));
%!     try
%!       feval (name{1}, 1);
%!       error ('%s.m ran without an error', name{1});
%!     catch err
%!       assert (err.identifier, [name{1} ':notBuilt']);
%!     end
%!   end
%! unwind_protect_cleanup
%!   rmpath (tmp);
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (tmp, 's');
%! end_unwind_protect

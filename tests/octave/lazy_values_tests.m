## Memory stays flat when the arguments are values Octave holds lazily (ranges such as 1:5,
## which it builds into arrays only when their data is asked for).  Octave 7 leaks the
## dimensions it caches when a module reads them before the data pointer, about 80 bytes per
## call; every module takes the data pointer first.  Each row: 10^5 calls, and the resident
## memory may grow by at most 1 MB (a leak of 80 bytes per call would be 8 MB).

%!function kb = resident_kb ()
%!  status = fileread ("/proc/self/status");
%!  kb = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
%!endfunction

%!function growth = growth_kb (f, calls)
%!  for i = 1:1000
%!    f ();
%!  endfor
%!  before = resident_kb ();
%!  for i = 1:calls
%!    f ();
%!  endfor
%!  growth = resident_kb () - before;
%!endfunction

%!test
%! if (! exist ("/proc/self/status", "file"))
%!   return;  # resident memory is read from Linux's /proc
%! endif
%! m = 5;
%! Ls = struct ("L", speye (m), "xsuper", 1:m+1);
%! calls = {
%!   "conechol x",          @() conechol (1:6, struct ("l", 1, "q", 3, "s", 1));
%!   "conechol K.q, K.s",   @() conechol ([3; 1; 1; 2; 4; 0; 0; 4], struct ("q", 3:3, "s", 1:2));
%!   "lornegroot",          @() lornegroot (3:-1:1, 2:2, struct ("q", 3:3));
%!   "lorwmul",             @() lorwmul (3:-1:1, 2:2, 1:3, struct ("q", 3:3));
%!   "lordirv",             @() lordirv (3:-1:1, 4:4, 2:-1:0, 1:1, 3:5, 1:2, 2:2, struct ("q", 3:3));
%!   "snodepattern xsuper", @() snodepattern (Ls, speye (m));
%!   "ddsum",               @() ddsum (1:3, 1:3, 1:3);
%!   "K scalars, K.f",      @() lornegroot (3:-1:1, 2:2, struct ("l", 0:1, "q", 3:3, "f", 1:2, "s", 1:2, "rsdpN", 1:2));
%!   "K precomputed",       @() conechol ([3; 1; 1; 4; 0; 0; 0; 0; 0], struct ("q", 3:3, "s", 1:1, "rLen", 1:2, "hLen", 0:1, ...
%!                                "qMaxn", 3:4, "rMaxn", 1:2, "hMaxn", 0:1, "blkstart", 1:3:10));
%! };
%! for i = 1:rows (calls)
%!   growth = growth_kb (calls{i, 2}, 1e5);
%!   assert (growth <= 1024, "%s: resident memory grew by %d kB over 10^5 calls", calls{i, 1}, growth);
%! endfor

#!/usr/bin/env bash
# The host-level check: Octave test files run once under valgrind's memcheck against the
# Octave builds in build/octave, failing on any invalid read or write, use of uninitialised
# memory or bad free.  Octave's own known reports are suppressed in scripts/memcheck.supp; each
# entry there matches only stacks without a frame in the modules.  Leaks are not checked (Octave
# keeps memory at exit).  inputs_tests calls every module, succeeding and failing; the others
# are the modules' own tests, in their function files (conechol.m and so on beside the
# modules; about five minutes under valgrind).
#   scripts/memcheck.sh [test-name ...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages valgrind octave

tests=("$@")
[ ${#tests[@]} -eq 0 ] && tests=(inputs_tests conechol lornegroot lorwmul lordirv snodepattern ddsum)
list=$(printf "'%s'," "${tests[@]}")
log=build/memcheck.log

echo "== memcheck: ${tests[*]} inside Octave under valgrind"
status=0
valgrind --tool=memcheck --error-exitcode=99 --leak-check=no \
    --suppressions=scripts/memcheck.supp --log-file="$log" \
    octave-cli --no-gui --norc --quiet --eval "
      addpath('build/octave'); addpath('tests/octave');
      names = {${list%,}}; passed = 0; failed = 0;
      for i = 1:numel (names)
        [n, nmax] = test (names{i}, 'quiet', stdout);
        printf ('%-28s %3d of %3d passed under memcheck\n', names{i}, n, nmax);
        passed += n;
        failed += nmax - n;
      end
      printf ('memcheck: %d passed, %d failed\n', passed, failed);
      exit (failed > 0 || passed == 0);" || status=$?
grep -E "ERROR SUMMARY" "$log" | tail -n 1
if [ "$status" -ne 0 ]; then
    [ "$status" -eq 99 ] && echo "memcheck: errors reported; see $log" >&2 || echo "memcheck: a test failed" >&2
    grep -E -A12 "^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|Source and)" "$log" | head -n 80 >&2 || true
    exit 1
fi

#!/usr/bin/env bash
# The host-level check: Octave test files run once under valgrind's memcheck against the
# Octave builds in build/octave, failing on any invalid read or write, use of uninitialised
# memory or bad free.  Octave's own known reports are suppressed in scripts/memcheck.supp; each
# entry there matches only stacks without a frame in the modules.  Leaks are not checked (Octave
# keeps memory at exit).  inputs_tests calls every module, succeeding and failing; the others
# are the modules' own tests, in their function files (conechol.m and so on beside the
# modules; about five minutes of valgrind in all).
#   scripts/memcheck.sh [test-name ...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages valgrind octave

tests=("$@")
[ ${#tests[@]} -eq 0 ] && tests=(inputs_tests conechol lornegroot lorwmul lordirv snodepattern ddsum)
# valgrind runs a program on one core at a time: the test files are dealt out among one Octave
# session per processor, each under its own valgrind with its own log.
groups=$(nproc)
[ "$groups" -gt ${#tests[@]} ] && groups=${#tests[@]}

# group I: the test files I, I + groups, ... under valgrind, into build/memcheck-I.log.
group() {
    local i=$1 k names=()
    for ((k = i; k < ${#tests[@]}; k += groups)); do names+=("${tests[k]}"); done
    local list
    list=$(printf "'%s'," "${names[@]}")
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=no \
        --suppressions=scripts/memcheck.supp --log-file="build/memcheck-$i.log" \
        octave-cli --no-gui --norc --quiet --eval "
          addpath('build/octave'); addpath('tests/octave');
          names = {${list%,}}; passed = 0; failed = 0;
          for i = 1:numel (names)
            [n, nmax] = test (names{i}, 'quiet', stdout);
            printf ('%-28s %3d of %3d passed under memcheck\n', names{i}, n, nmax);
            passed += n;
            failed += nmax - n;
          end
          printf ('memcheck group $i: %d passed, %d failed\n', passed, failed);
          exit (failed > 0 || passed == 0);" >"build/memcheck-$i.out" 2>&1
}

echo "== memcheck: ${tests[*]} inside Octave under valgrind, $groups at a time"
pids=()
for ((i = 0; i < groups; i++)); do
    group "$i" & pids+=($!)
done
status=0
for ((i = 0; i < groups; i++)); do
    rc=0
    wait "${pids[i]}" || rc=$?
    log=build/memcheck-$i.log
    cat "build/memcheck-$i.out"
    grep -E "ERROR SUMMARY" "$log" | tail -n 1
    if [ "$rc" -ne 0 ]; then
        [ "$rc" -eq 99 ] && echo "memcheck: errors reported; see $log" >&2 || echo "memcheck: a test failed" >&2
        grep -E -A12 "^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|Source and)" "$log" | head -n 80 >&2 || true
        status=1
    fi
done
exit $status

#!/usr/bin/env bash
# The thread budget in the call users make, in Octave (the modules of build/octave):
#   1. T = min(8, the CPUs this process may use) threads against one thread, interleaved in one
#      Octave session (bench/octave_threads.m), real and complex blocks, with and without
#      pivoting, orders 256 to 4096;
#   2. under "taskset -c" two CPUs with OMP_NUM_THREADS unset, the most threads a conechol call
#      at n = 2048 runs (the calling thread included), counted from /proc while it runs;
#   3. three Octave processes sharing three cores (scripts/bench_shared.sh).
# STAGES (default "1 2 3") picks the parts; ORDERS and SAMPLES go to part 1.  Needs octave-cli
# and a CMake build with the Octave modules (bash scripts/demo.sh builds one).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/octave/conechol.mex ] || { echo "bench_threads.sh: no build/octave/conechol.mex: build first" >&2; exit 2; }
stages=${STAGES:-1 2 3}
cpus=$(env -u OMP_NUM_THREADS nproc)
threads=$(( cpus < 8 ? cpus : 8 ))
out=build/results
mkdir -p "$out"
quiet() { grep -v "ignoring const execution_exception" || true; }

if [[ " $stages " == *" 1 "* ]]; then
    echo "== $threads threads against one, interleaved in one Octave session ($(date +%F), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $cpus CPUs)"
    orders=${ORDERS:-[]}
    OPENBLAS_NUM_THREADS=1 octave-cli --norc --quiet --eval \
        "addpath('bench'); octave_threads('build/octave', '$out/octave-threads.tsv', $threads, $orders, ${SAMPLES:-6})" 2>&1 | quiet
fi

if [[ " $stages " == *" 2 "* ]]; then
    two=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read a b; do seq "$a" "${b:-$a}"; done | head -n 2 | paste -sd,)
    echo "== conechol at n = 2048 under taskset -c $two, OMP_NUM_THREADS unset"
    log=$(mktemp)
    env -u OMP_NUM_THREADS OPENBLAS_NUM_THREADS=1 taskset -c "$two" octave-cli --norc --quiet --eval "
        addpath('build/octave'); n = 2048; rand('state', 3); A = rand(n); A = A + A' + 2*n*eye(n);
        K = struct('s', n); conechol(A(:), K); [~, ~, ~, p] = conechol(A(:), K);
        disp('idle'); fflush(stdout); pause(1); disp('calls'); fflush(stdout);
        for i = 1:6, [~, U, ok] = conechol(A(:), K); [~, U, ok, p] = conechol(A(:), K); end
        disp('done'); fflush(stdout);" >"$log" 2>&1 &
    pid=$!
    idle=0; busy=0
    while kill -0 "$pid" 2>/dev/null; do
        n=$(sed -n 's/^Threads:\t*//p' /proc/$pid/status 2>/dev/null || echo 0)
        if grep -q '^calls' "$log"; then
            if ! grep -q '^done' "$log"; then (( n > busy )) && busy=$n; fi
        elif grep -q '^idle' "$log"; then
            (( n > idle )) && idle=$n
        fi
        sleep 0.001
    done
    wait "$pid" || true
    rm -f "$log"
    echo "Octave's own threads: $idle; during the calls: $busy; so conechol ran at most $(( busy - idle + 1 )) threads"
fi

if [[ " $stages " == *" 3 "* ]]; then
    bash scripts/bench_shared.sh
fi

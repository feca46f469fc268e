#!/usr/bin/env bash
# Several Octave processes sharing a few cores, as a user's parallel jobs do: PROCS processes
# (default 3), all pinned to the same CORES (default the first three this process may use),
# each timing conechol calls (bench/octave_shared.m) with OMP_NUM_THREADS=T (default 8) and
# then, in the next round, with OMP_NUM_THREADS=1; ROUNDS rounds (default 3) alternate the two.
# Prints, per workload, the median call time of the slowest process in the best round of each
# setting, and their ratio: T threads against one thread, above 1 when the threads lose.  Needs the Octave modules in
# build/octave (bash scripts/demo.sh or a CMake build).
set -euo pipefail
cd "$(dirname "$0")/.."
procs=${PROCS:-3}
threads=${T:-8}
rounds=${ROUNDS:-3}
cores=${CORES:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read a b; do seq "$a" "${b:-$a}"; done | head -n 3 | paste -sd,)}
out=$(mktemp -d)
echo "== $procs Octave processes on cores $cores: OMP_NUM_THREADS=$threads against 1, $rounds rounds"
for round in $(seq "$rounds"); do
    for t in "$threads" 1; do
        for p in $(seq "$procs"); do
            OMP_NUM_THREADS=$t OPENBLAS_NUM_THREADS=1 taskset -c "$cores" octave-cli --norc --quiet \
                --eval "addpath('bench'); octave_shared('build/octave', '$out/r$round-t$t-p$p.tsv')" \
                >/dev/null 2>&1 &
        done
        wait
    done
done
# Per workload and thread setting: each round's slowest process, then the best round.
awk -F'\t' -v T="$threads" '
    { n = split(FILENAME, parts, "/"); split(parts[n], f, "-");  # r<round> t<threads> p<proc>
      round = f[1]; t = substr(f[2], 2); key = $1 " " $2
      if (!(key in seen)) { seen[key] = 1; order[++count] = key }
      if ($3 > worst[key, t, round]) worst[key, t, round] = $3
      rounds[round] = 1 }
    END {
      printf "%-24s %12s %12s %8s\n", "workload (slowest process)", "1 thread", T " threads", "T/1"
      for (i = 1; i <= count; ++i) {
        k = order[i]; b1 = 0; bT = 0
        for (r in rounds) {
          if (b1 == 0 || worst[k, 1, r] < b1) b1 = worst[k, 1, r]
          if (bT == 0 || worst[k, T, r] < bT) bT = worst[k, T, r] }
        printf "n = %-20s %9.1f ms %9.1f ms %8.2f\n", k, 1e3 * b1, 1e3 * bT, bT / b1 } }' \
    "$out"/*.tsv
rm -rf "$out"

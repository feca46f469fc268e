#!/usr/bin/env bash
# Compares two builds of the benchmark binary, before and after a change, side by side in one
# run: the two run alternately, ROUNDS times each (default 3), pinned to one core, and the
# table lists each workload's best rate for both and their ratio.
#   bash scripts/bench_compare.sh OLD_BINARY NEW_BINARY [benchmark flags...]
# A binary is bench/cone_bench from a build configured with -DBENCHMARKS=ON (scripts/bench.sh).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 OLD_BINARY NEW_BINARY [benchmark flags...]" >&2; exit 2; }
old=$1 new=$2
shift 2
rounds=${ROUNDS:-3}
core=${CORE:-$(($(nproc) - 1))}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for r in $(seq "$rounds"); do
    for side in old new; do
        bin=$old
        [ $side = new ] && bin=$new
        taskset -c "$core" "$bin" --benchmark_min_time=0.2 --tsv="$out/$side.$r.tsv" "$@" >/dev/null
    done
done
echo "| workload | unit | before | after | after/before |"
echo "|---|---|---:|---:|---:|"
awk -F'\t' '
    { key = $1 "\t" $2; side = (FILENAME ~ /\/old\./) ? "old" : "new"
      if (!(key in unit)) { order[++n] = key; unit[key] = $4 }
      if ($3 > best[side, key]) best[side, key] = $3 }
    END { for (i = 1; i <= n; ++i) { k = order[i]; split(k, p, "\t")
            o = best["old", k]; w = best["new", k]
            printf "| %s (%s) | %s | %.2f | %.2f | %.2f |\n", p[1], p[2], unit[k], o, w, (o > 0 ? w / o : 0) } }
' "$out"/old.*.tsv "$out"/new.*.tsv

#!/usr/bin/env bash
# Draws docs/performance.png from the results of the last `bash scripts/bench.sh`: the rate of a
# real Cholesky factor of order n (n^3/3 operations per block, GF/s) against n, for the
# project's kernel, the best of OpenBLAS's kernel choices, the whole conechol call through the
# embedded host, and, from the Octave sessions, conechol and chol as users call them, on one
# thread and on T threads.  Needs gnuplot.
#   bash scripts/plot_performance.sh [results-folder [png]]
set -euo pipefail
cd "$(dirname "$0")/.."
res=${1:-build/bench-release/results}
png=${2:-docs/performance.png}
command -v gnuplot >/dev/null || { echo "plot_performance.sh: needs gnuplot (apt-get install gnuplot-nox)" >&2; exit 1; }
[ -f "$res/all.tsv" ] || { echo "plot_performance.sh: no $res/all.tsv; run bash scripts/bench.sh first" >&2; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Kernel rows: "real n=N nopiv" with impl project, and the best OpenBLAS rate over every file.
awk -F'\t' '$1 ~ /^real n=[0-9]+ nopiv$/ { split($1, w, /[= ]/); n = w[3]
              if ($2 == "project") print n, $3 > "'"$data"'/kernel"
              else if ($2 ~ /^dpotrf/ && $3 > best[n]) best[n] = $3 }
            END { for (n in best) print n, best[n] > "'"$data"'/openblas" }' "$res"/*.tsv
# Module rows: "conechol module n=N nopiv", impl module.
awk -F'\t' '$1 ~ /^conechol module n=[0-9]+ nopiv$/ && $2 == "module" {
              split($1, w, /[= ]/); print w[4], $3 }' "$res/all.tsv" > "$data/module"
# Octave sessions: "n = N <tab> conechol seconds <tab> chol seconds", rates from n^3/3.
threads=1
for f in "$res"/octave-*.tsv; do
    [ -f "$f" ] || continue
    t=${f##*/octave-}; t=${t%.tsv}
    [ "$t" -gt "$threads" ] && threads=$t
    awk -F'\t' -v out="$data/oct$t" '$1 ~ /^n = [0-9]+$/ { n = substr($1, 5)
              g = n * n * n / 3 / 1e9; print n, g / $2, g / $3 > out }' "$f"
done
for f in kernel openblas module oct1 "oct$threads"; do
    [ -f "$data/$f" ] && sort -n -o "$data/$f" "$data/$f"
done

plots="'$data/kernel' using 1:2 with linespoints lw 2 title 'project kernel, 1 thread', \
       '$data/openblas' using 1:2 with linespoints lw 2 dt 2 title 'OpenBLAS dpotrf (best kernel), 1 thread'"
[ -s "$data/module" ] && plots+=", '$data/module' using 1:2 with linespoints title 'conechol call, embedded host, 1 thread'"
[ -s "$data/oct1" ] && plots+=", '$data/oct1' using 1:2 with linespoints lw 2 title 'conechol in Octave, 1 thread', \
       '$data/oct1' using 1:3 with linespoints lw 2 dt 2 title 'chol in Octave, 1 thread'"
[ "$threads" -gt 1 ] && [ -s "$data/oct$threads" ] && plots+=", \
       '$data/oct$threads' using 1:2 with linespoints lw 3 title 'conechol in Octave, $threads threads', \
       '$data/oct$threads' using 1:3 with linespoints lw 3 dt 2 title 'chol in Octave, $threads threads'"
gnuplot <<GP
set terminal pngcairo size 900,560 font ",11"
set output '$png'
set title "Real Cholesky factor of one block of order n (rate = n^3/3 operations per second)"
set xlabel "order n"
set ylabel "GF/s"
set logscale x 2
set grid
set key left top
set yrange [0:*]
plot $plots
GP
echo "$png"

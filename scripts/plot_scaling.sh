#!/usr/bin/env bash
# Draws docs/scaling.png from the kernel benchmark's results (the all.tsv that scripts/bench.sh
# writes): the rate of the real factor without pivoting against the thread count, 1, 2, 4 and
# 8, at orders 1024, 2048 and 4096, for this library's kernel and for OpenBLAS's dpotrf on as
# many threads.  The machine (its CPU model and core count) and the date are drawn into the
# image.  Needs gnuplot.
#   bash scripts/plot_scaling.sh [results.tsv [png]]
set -euo pipefail
cd "$(dirname "$0")/.."
tsv=${1:-build/bench-release/results/all.tsv}
png=${2:-docs/scaling.png}
command -v gnuplot >/dev/null || { echo "plot_scaling.sh: needs gnuplot (apt-get install gnuplot-nox)" >&2; exit 1; }
[ -s "$tsv" ] || { echo "plot_scaling.sh: no results in $tsv; run bash scripts/bench.sh first" >&2; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Rows "real n=N nopiv[, T threads] <tab> implementation <tab> rate <tab> GF/s ...": one file per
# order and implementation, lines "threads rate".
awk -F'\t' -v d="$data" '
    $1 ~ /^real n=(1024|2048|4096) nopiv(, [0-9]+ threads)?$/ && ($2 == "project" || $2 ~ /^dpotrf/) {
        split($1, w, /[ =,]+/); n = w[3]
        t = ($1 ~ /threads$/) ? w[5] : 1
        who = ($2 == "project") ? "project" : "openblas"
        print t, $3 > (d "/" who "-" n)
    }' "$tsv"
for n in 1024 2048 4096; do
    for who in project openblas; do
        [ -s "$data/$who-$n" ] || { echo "plot_scaling.sh: no thread rows for n = $n in $tsv" >&2; exit 1; }
        sort -n -o "$data/$who-$n" "$data/$who-$n"
    done
done

machine="$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(env -u OMP_NUM_THREADS nproc) cores"
date=$(date -r "$tsv" +%F)
gnuplot <<GP
set terminal pngcairo size 800,560 font ",11"
set output '$png'
set title "Real factor without pivoting, kernel alone, against threads\n$machine — measured $date" font ",12"
set xlabel "threads"
set ylabel "GF/s (n^3/3 operations per second), higher is faster"
set logscale x 2
set xtics (1, 2, 4, 8)
set xrange [0.9:9]
set yrange [0:*]
set grid
set key left top
plot '$data/project-4096' using 1:2 with linespoints lw 3 lc rgb '#1f5fbf' pt 7 title 'this library, n = 4096', \
     '$data/project-2048' using 1:2 with linespoints lw 3 lc rgb '#2a9d4a' pt 5 title 'this library, n = 2048', \
     '$data/project-1024' using 1:2 with linespoints lw 3 lc rgb '#c0392b' pt 9 title 'this library, n = 1024', \
     '$data/openblas-4096' using 1:2 with linespoints lw 2 dt 2 lc rgb '#1f5fbf' pt 6 title 'OpenBLAS dpotrf, n = 4096', \
     '$data/openblas-2048' using 1:2 with linespoints lw 2 dt 2 lc rgb '#2a9d4a' pt 4 title 'OpenBLAS dpotrf, n = 2048', \
     '$data/openblas-1024' using 1:2 with linespoints lw 2 dt 2 lc rgb '#c0392b' pt 8 title 'OpenBLAS dpotrf, n = 1024'
GP
echo "$png"

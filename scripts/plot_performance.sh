#!/usr/bin/env bash
# Draws docs/performance.png from the table of conechol against chol in Octave that
# bench/octave_chol.m writes into docs/performance.md (between <!-- octave-table --> and
# <!-- /octave-table -->), so the picture always shows the numbers of that table.  Left: the rate
# of one real block of order n (n^3/3 operations per call, GF/s) against n, for conechol with
# and without pivoting and for chol, on one thread and on T threads.  Right: the time of one
# conechol call on 1000 small blocks against chol in a loop over them, one thread.  The
# machine and the date of the measurement, from the table's first sentence, are drawn into
# the image.  Needs gnuplot.
#   bash scripts/plot_performance.sh [doc [png]]
set -euo pipefail
cd "$(dirname "$0")/.."
doc=${1:-docs/performance.md}
png=${2:-docs/performance.png}
command -v gnuplot >/dev/null || { echo "plot_performance.sh: needs gnuplot (apt-get install gnuplot-nox)" >&2; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# The table between the markers, without them.
sed -n '/^<!-- octave-table -->$/,/^<!-- \/octave-table -->$/p' "$doc" | sed '1d;$d' > "$data/table"
[ -s "$data/table" ] || { echo "plot_performance.sh: no Octave table in $doc; run bash scripts/bench.sh first" >&2; exit 1; }

# "Measured on DATE on MACHINE, with GNU Octave V and BLAS. ..."
head=$(head -n 1 "$data/table")
date=$(sed -n 's/^Measured on \([0-9-]*\) on .*/\1/p' <<<"$head")
machine=$(sed -n 's/^Measured on [0-9-]* on \(.*\), with \(.*\)\. Each time .*/\1; \2/p' <<<"$head")
[ -n "$date" ] && [ -n "$machine" ] || { echo "plot_performance.sh: the table in $doc does not start with \"Measured on DATE on MACHINE, with ...\"" >&2; exit 1; }
threads=$(sed -n 's/^| workload | .* | conechol, \([0-9]*\) threads | .*/\1/p' "$data/table")

# Rows "| workload | conechol 1 | chol 1 | ratio | conechol T | chol T | ratio | ... |", times
# as "0.291 ms": one line per order for each kind of block, times in seconds.
awk -F'|' -v d="$data" '
    function sec(s) { split(s, w, " "); return w[1] / 1e3 }
    function rate(n, t) { return n * n * n / 3 / t / 1e9 }
    $2 ~ /^ one block of order [0-9]+ $/ {
        split($2, w, " "); n = w[5]
        print n, rate(n, sec($3)), rate(n, sec($4)), rate(n, sec($6)), rate(n, sec($7)) > d "/block" }
    $2 ~ /^ one block of order [0-9]+, conechol pivoting $/ {
        split($2, w, /[ ,]+/); n = w[6]
        print n, rate(n, sec($3)), rate(n, sec($6)) > d "/pivot" }
    $2 ~ /^ 1000 blocks of order [0-9]+ / {
        split($2, w, " "); n = w[5]
        printf "%d %g %g %.0f\n", n, sec($3) * 1e3, sec($4) * 1e3, sec($4) / sec($3) > d "/small" }
' "$data/table"
for f in block pivot small; do
    [ -s "$data/$f" ] || { echo "plot_performance.sh: no rows for $f in the Octave table of $doc" >&2; exit 1; }
    sort -n -o "$data/$f" "$data/$f"
done

# The groups of the right panel, labelled with their order and conechol's speed-up.
small_tics=$(awk '{ printf "%s\"order %d: %d× faster\" %d", (NR > 1 ? ", " : ""), $1, $4, NR - 1 }' "$data/small")

gnuplot <<GP
set terminal pngcairo size 1200,560 font ",11"
set output '$png'
set multiplot layout 1,2 title "conechol against chol — $machine — measured $date" font ",12"

set title "One real block of order n"
set xlabel "order n"
set ylabel "GF/s (n^3/3 operations per second), higher is faster"
set logscale x 2
set xtics (256, 512, 1024, 2048, 4096)
set xrange [220:4700]
set grid
set key left top
set yrange [0:*]
plot '$data/block' using 1:4 with linespoints lw 3 lc rgb '#1f5fbf' pt 7 title 'conechol, $threads threads', \
     '$data/block' using 1:2 with linespoints lw 2 lc rgb '#1f5fbf' dt 2 pt 7 title 'conechol, 1 thread', \
     '$data/pivot' using 1:3 with linespoints lw 3 lc rgb '#2a9d4a' pt 5 title 'conechol with pivoting, $threads threads', \
     '$data/pivot' using 1:2 with linespoints lw 2 lc rgb '#2a9d4a' dt 2 pt 5 title 'conechol with pivoting, 1 thread', \
     '$data/block' using 1:5 with linespoints lw 3 lc rgb '#c0392b' pt 9 title 'chol, $threads threads', \
     '$data/block' using 1:3 with linespoints lw 2 lc rgb '#c0392b' dt 2 pt 9 title 'chol, 1 thread'

set title "1000 real blocks of order 8 or 16, one thread"
unset logscale x
set logscale y
set xlabel ""
set ylabel "ms per call, lower is faster"
set xtics ($small_tics)
set xrange [-0.6:1.6]
set yrange [0.05:50]
set grid ytics
set style fill solid 0.85 noborder
set boxwidth 0.36
set key left top
plot '$data/small' using (\$0 - 0.2):2 with boxes lc rgb '#1f5fbf' title 'one conechol call on all the blocks', \
     '$data/small' using (\$0 + 0.2):3 with boxes lc rgb '#c0392b' title 'chol in a loop over the blocks', \
     '$data/small' using (\$0 - 0.2):2:(sprintf('%.3g ms', \$2)) with labels offset 0,0.8 notitle, \
     '$data/small' using (\$0 + 0.2):3:(sprintf('%.3g ms', \$3)) with labels offset 0,0.8 notitle
unset multiplot
GP
echo "$png"

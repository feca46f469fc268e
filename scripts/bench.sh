#!/usr/bin/env bash
# Builds the benchmark suite and runs it, then prints the comparison table: the plain
# reference loops, the project's kernels and OpenBLAS (one thread) side by side, with the
# measured memory bandwidth and peak of separate multiply and add; and the module table: each
# module's whole call through the embedded host beside the kernel it runs.  OpenBLAS is run
# once more with each of its kernel choices forced (OPENBLAS_CORETYPE), so that the table also
# holds its best one.  Extra arguments go to the benchmark binary (e.g. --benchmark_filter=n=64).
#
# When octave-cli and mkoctfile are there (and BENCH_OCTAVE is not 0), it then times conechol
# against Octave's chol in Octave (bench/octave_chol.m): one session with one thread for both,
# one with T = min(cores, 8), and writes the table into docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages cmake make g++ libbenchmark-dev libopenblas-dev

octave=OFF
if [ "${BENCH_OCTAVE:-1}" != 0 ] && command -v octave-cli >/dev/null && command -v mkoctfile >/dev/null; then
    octave=ON
fi
# The machine's cores, whatever OMP_NUM_THREADS says (nproc honours it).
cores=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
threads=$(( cores < 8 ? cores : 8 ))

build=build/bench-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBENCHMARKS=ON -DOCTAVE_MODULES=$octave >/dev/null
targets=(cone_bench)
[ "$octave" = ON ] && targets+=(octave_modules)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null
bin="$build/bench/cone_bench"
out="$build/results"
mkdir -p "$out"
rm -f "$out"/*.tsv

echo "== $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $cores cores"
# The kernel and module tables are for one thread: a module that starts threads follows
# OMP_NUM_THREADS.
OMP_NUM_THREADS=1 "$bin" --benchmark_min_time=0.3 --tsv="$out/all.tsv" "$@"
# OpenBLAS's kernel choices that this CPU can run (its SkylakeX kernels need AVX-512), each in
# a process of its own (OPENBLAS_CORETYPE is read once), with the project's factor rows timed
# again in the same process just before each of them: the table sets each choice against those,
# not against a separate process's.
cores_blas="Haswell Zen"
grep -qw avx512f /proc/cpuinfo && cores_blas+=" SkylakeX"
for core in $cores_blas; do
    OMP_NUM_THREADS=1 OPENBLAS_CORETYPE=$core "$bin" --benchmark_min_time=0.3 --tsv="$out/$core.tsv" \
        --benchmark_filter='(nopiv|pivot)(, [0-9]+ threads)?\|(project(/real_time)?$|[dz]p[os]trf)' \
        "$@" >/dev/null
done
echo
"$bin" --table "$out"/all.tsv $(for core in $cores_blas; do echo "$out/$core.tsv"; done)

[ "$octave" = ON ] || exit 0
echo
echo "== conechol against chol in Octave: 1 thread, then $threads threads"
for t in 1 "$threads"; do
    OPENBLAS_NUM_THREADS=$t OMP_NUM_THREADS=$t octave-cli --norc --quiet --no-window-system \
        --eval "addpath('bench'); octave_chol('measure', '$build/octave', '$out/octave-$t.tsv')"
done
echo
octave-cli --norc --quiet --no-window-system --eval \
    "addpath('bench'); octave_chol('table', '$out/octave-1.tsv', '$out/octave-$threads.tsv', 'docs/performance.md')"

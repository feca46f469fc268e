#!/usr/bin/env bash
# Builds the benchmark suite and runs it, then prints the comparison table: the plain
# reference loops, the project's kernels and OpenBLAS (one thread) side by side, with the
# measured memory bandwidth and peak of separate multiply and add; and the module table: each
# module's whole call through the embedded host beside the kernel it runs.  OpenBLAS is run once more
# with each of its kernel choices forced (OPENBLAS_CORETYPE), so that the table also holds
# its best one.  Extra arguments go to the benchmark binary (e.g. --benchmark_filter=n=64).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages cmake make g++ libbenchmark-dev libopenblas-dev

build=build/bench-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBENCHMARKS=ON -DOCTAVE_MODULES=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target cone_bench >/dev/null
bin="$build/bench/cone_bench"
out="$build/results"
mkdir -p "$out"
rm -f "$out"/*.tsv

echo "== $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
# The kernel and module tables are for one thread: a module that starts threads follows
# OMP_NUM_THREADS.
export OMP_NUM_THREADS=1
"$bin" --benchmark_min_time=0.3 --tsv="$out/all.tsv" "$@"
for core in Haswell Zen SkylakeX; do
    OPENBLAS_CORETYPE=$core "$bin" --benchmark_min_time=0.3 --tsv="$out/$core.tsv" \
        --benchmark_filter='\|(dpotrf|zpotrf|dpstrf|zpstrf)' "$@" >/dev/null
done
echo
"$bin" --table "$out"/all.tsv "$out"/Haswell.tsv "$out"/Zen.tsv "$out"/SkylakeX.tsv

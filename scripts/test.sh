#!/usr/bin/env bash
# Every test: the kernels against the plain loops and the modules through the embedded host,
# once in a plain build and once under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the Octave builds of the modules called from Octave itself; in between, the embedded-host
# suites once more with the host's large-array index types (mwSize and mwIndex size_t), a
# bounded fuzzing run of every module (scripts/fuzz.sh) and the Octave tests under valgrind
# (scripts/memcheck.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages cmake make g++ libgtest-dev octave liboctave-dev clang libclang-rt-14-dev valgrind

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
cmake --build build/sanitize -j "$jobs"
cmake -S . -B build/large -DCMAKE_BUILD_TYPE=Release -DMEX_LARGE_INDEX=ON -DOCTAVE_MODULES=OFF
cmake --build build/large -j "$jobs"

echo "== sanitized build: kernels and modules through the embedded host"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure
echo "== large-index build: kernels and modules through the embedded host with size_t indices"
ctest --test-dir build/large --output-on-failure
echo "== fuzzing: every module through the embedded host under libFuzzer, ASan and UBSan"
bash scripts/fuzz.sh
echo "== memcheck: the Octave builds under valgrind"
bash scripts/memcheck.sh
echo "== plain build: kernels, modules through the embedded host, modules inside Octave"
ctest --test-dir build --output-on-failure

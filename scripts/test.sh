#!/usr/bin/env bash
# Every test: the kernels against the plain loops and the modules through the embedded host,
# once in a plain build and once under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the Octave builds of the modules called from Octave itself; in between, the embedded-host
# suites once more with the host's large-array index types (mwSize and mwIndex size_t), a
# bounded fuzzing run of every module (scripts/fuzz.sh) and the Octave tests under valgrind
# (scripts/memcheck.sh).  The plain build and its tests run twice, with GCC (build/) and with
# Clang (build/clang), and the two builds' cross-host results must agree bit for bit.  Right
# after the builds, the check that no fused multiply-add is in any built code and that the
# sources keep contraction off themselves when built without our flags
# (scripts/check_nofma.sh).
# Last, the other platforms, cross-built and run under emulation (scripts/cross.sh): aarch64
# Linux under qemu with GCC and Clang, Windows x86-64 with MinGW-w64 under wine, their bits
# compared with the native ones.  At the end (or at a failure) one line per platform run:
# "platform NAME: N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/platforms.sh
export PLATFORM_SUMMARY
PLATFORM_SUMMARY=$(mktemp)
summary() {
    if [ -s "$PLATFORM_SUMMARY" ]; then
        echo "== platforms"
        cat "$PLATFORM_SUMMARY"
    fi
    rm -f "$PLATFORM_SUMMARY"
}
trap summary EXIT
clang_rt=$(clang_rt_package)   # the sanitizer and libFuzzer runtimes of this clang
need_packages cmake make g++ libgtest-dev octave liboctave-dev clang "$clang_rt" valgrind

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
cmake --build build/sanitize -j "$jobs"
CXX=clang++ cmake -S . -B build/clang -DCMAKE_BUILD_TYPE=Release
cmake --build build/clang -j "$jobs"
cmake -S . -B build/large -DCMAKE_BUILD_TYPE=Release -DMEX_LARGE_INDEX=ON -DOCTAVE_MODULES=OFF
cmake --build build/large -j "$jobs"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSAN=ON
cmake --build build/tsan -j "$jobs" --target kernel_tests module_tests

echo "== no fused multiply-add: the built modules, the check itself, the sources without our flags"
bash scripts/check_nofma.sh build/modules build/octave build/clang/modules build/clang/octave
bash tests/nofma/run.sh
# Both compilers at once (15 to 20 s each, nearly all of it the AVX-512 kernel).
fma_log=$(mktemp -d)
bash scripts/check_nofma.sh --sources g++ >"$fma_log/g++" 2>&1 & gcc_check=$!
bash scripts/check_nofma.sh --sources clang++ >"$fma_log/clang++" 2>&1 & clang_check=$!
fma_failed=0
wait $gcc_check || fma_failed=1
wait $clang_check || fma_failed=1
cat "$fma_log/g++" "$fma_log/clang++"
rm -rf "$fma_log"
[ $fma_failed -eq 0 ]

echo "== sanitized build: kernels and modules through the embedded host"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure
echo "== large-index build: kernels and modules through the embedded host with size_t indices"
ctest --test-dir build/large --output-on-failure
platform_record "linux-x86-64 gcc, size_t indices (native)" build/large
echo "== ThreadSanitizer: the kernels and the modules that share blocks among threads"
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/kernel_tests --gtest_filter='*Threads*/avx2:Triu.*Threads*:FastDdsum.*Threads*'
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/module_tests --gtest_filter='ConecholThreads.*:LorentzThreads.*'
echo "== fuzzing: every module through the embedded host under libFuzzer, ASan and UBSan"
bash scripts/fuzz.sh
echo "== memcheck: the Octave builds under valgrind"
bash scripts/memcheck.sh
echo "== plain build: kernels, modules through the embedded host, modules inside Octave"
ctest --test-dir build --output-on-failure
platform_record "linux-x86-64 gcc (native)" build
echo "== Clang build: kernels, modules through the embedded host, modules inside Octave"
ctest --test-dir build/clang --output-on-failure -j "$jobs"
platform_record "linux-x86-64 clang (native)" build/clang
echo "== GCC and Clang builds: the same bits on every cross-host case"
bash scripts/samebits.sh build/crosshost_cases.m build/clang/crosshost_cases.m
echo "== other platforms: aarch64 under qemu, Windows under wine"
bash scripts/cross.sh

#!/usr/bin/env bash
# Every test, in stages (docs/developing.md says what each covers and how to run one alone):
#   - first, every Debian package that any stage uses;
#   - the builds: GCC (build/), Clang with the host's large-array index types (mwSize and
#     mwIndex size_t; build/clang), ASan and UBSan (build/sanitize) and ThreadSanitizer
#     (build/tsan), each with the modules for Octave where it can load them;
#   - that no fused multiply-add is in any built module, that the check itself finds one, and
#     that the sources keep contraction off themselves when built without our flags
#     (scripts/check_nofma.sh);
#   - the C++ suites of the sanitized build, the threads label under ThreadSanitizer, a bounded
#     fuzzing run of every module (scripts/fuzz.sh), and, beside every stage after it, the
#     Octave tests under valgrind (scripts/memcheck.sh);
#   - every test of the GCC and the Clang builds, inside Octave too, and the two builds'
#     cross-host results compared bit for bit;
#   - the other platforms, cross-built and run under emulation (scripts/cross.sh): aarch64
#     Linux under qemu with GCC and Clang, Windows x86-64 with MinGW-w64 under wine, their
#     bits compared with the native ones.
# At the end (or at a failure) one line per platform run, "platform NAME: N passed, M failed",
# and the time of each stage.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/platforms.sh
source scripts/stages.sh
export PLATFORM_SUMMARY STAGE_TIMES
PLATFORM_SUMMARY=$(mktemp)
STAGE_TIMES=$(mktemp)
memcheck_pid=""
summary() {
    [ -z "$memcheck_pid" ] || kill -- "-$memcheck_pid" 2>/dev/null || true
    if [ -s "$PLATFORM_SUMMARY" ]; then
        echo "== platforms"
        cat "$PLATFORM_SUMMARY"
    fi
    stage_table
    rm -f "$PLATFORM_SUMMARY" "$STAGE_TIMES"
}
trap summary EXIT

jobs=$(nproc)
install() {
    local clang_rt
    need_packages clang   # its version names the sanitizer and libFuzzer runtimes' package
    clang_rt=$(clang_rt_package)
    need_packages cmake make g++ libgtest-dev octave liboctave-dev "$clang_rt" valgrind file \
                  binutils-aarch64-linux-gnu $CROSS_PACKAGES
}
configure_and_build() {  # DIR [CMAKE ARGS...] [-- TARGETS...]
    local dir=$1 args=() targets=(); shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
    [ $# -gt 0 ] && { shift; targets=(--target "$@"); }
    cmake -S . -B "$dir" "${args[@]}" >"$dir.configure.log" 2>&1 ||
        { cat "$dir.configure.log" >&2; return 1; }
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
}
clang_build() {
    CXX=clang++ configure_and_build build/clang -DCMAKE_BUILD_TYPE=Release -DMEX_LARGE_INDEX=ON
}
# The stages' functions run where the shell does not stop at a failing command (stage tests
# their status), so each one returns the failure of any of its steps itself.
fma_checks() {
    local log failed=0 gcc_check clang_check
    bash scripts/check_nofma.sh build/modules build/octave build/clang/modules build/clang/octave || failed=1
    bash tests/nofma/run.sh || failed=1
    # Both compilers at once, each over every source.
    log=$(mktemp -d)
    bash scripts/check_nofma.sh --sources g++ >"$log/g++" 2>&1 & gcc_check=$!
    bash scripts/check_nofma.sh --sources clang++ >"$log/clang++" 2>&1 & clang_check=$!
    wait $gcc_check || failed=1
    wait $clang_check || failed=1
    cat "$log/g++" "$log/clang++"
    rm -rf "$log"
    return $failed
}
# The paths' thread cases share the thread code and differ in the bodies each member runs,
# which their cases on one thread check under ASan too.  On a CPU with AVX2 the sanitizers run
# the AVX2 thread cases (and AVX-512's where the CPU has it) and leave out the portable path's,
# some 15 times slower under them; the native builds run them all.
portable_threads=()
grep -qw avx2 /proc/cpuinfo && portable_threads=(-E 'Thread.*/portable$')
asan_tests() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build/sanitize --output-on-failure -j "$jobs" "${portable_threads[@]}"
}
tsan_tests() {
    TSAN_OPTIONS=halt_on_error=1 \
        ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads "${portable_threads[@]}"
}
native_tests() {  # NAME DIR
    local rc=0
    ctest --test-dir "$2" --output-on-failure -j "$jobs" || rc=$?
    platform_record "$1" "$2"
    return $rc
}

# valgrind runs each Octave session on one core and slowly (about 4 minutes of it in all): it
# checks the GCC build's Octave modules beside the stages after the fuzzing (which runs alone,
# for its full time), in a process group of its own (ended if the test command stops first),
# and the test command waits for it at the end.  Its line in the table is its own time.
memcheck_in_background() {
    setsid bash -c 'start=$(date +%s); status=0; bash scripts/memcheck.sh || status=$?
                    echo "$(($(date +%s) - start)) $status" >build/memcheck.status' \
        >build/memcheck.out 2>&1 </dev/null &
    memcheck_pid=$!
}
memcheck_result() {
    local seconds status
    wait "$memcheck_pid" || true
    memcheck_pid=""
    cat build/memcheck.out
    read -r seconds status <build/memcheck.status || { seconds=0; status=1; }
    printf '%s\t%d\t%s\n' "memcheck: the Octave builds under valgrind (beside the stages above)" \
        "$seconds" "$([ "$status" -eq 0 ] && echo ok || echo FAILED)" >>"$STAGE_TIMES"
    return "$status"
}

mkdir -p build
stage "install the packages" install
stage "build: GCC" configure_and_build build -DCMAKE_BUILD_TYPE=Release
stage "build: Clang, size_t indices" clang_build
# The sanitized builds at -O1 with line tables only: a third of Debug's test time, and their
# reports still name the source lines.
stage "build: ASan and UBSan" configure_and_build build/sanitize -DSANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
stage "build: ThreadSanitizer" configure_and_build build/tsan -DTSAN=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -- kernel_tests module_tests
stage "no fused multiply-add: the built modules, the check itself, the sources without our flags" fma_checks
stage "ASan and UBSan: kernels, host, modules, stress" asan_tests
stage "ThreadSanitizer: the threads label" tsan_tests
stage "fuzzing: every module under libFuzzer, ASan and UBSan" bash scripts/fuzz.sh
memcheck_in_background
stage "GCC: kernels, host, modules, stress, Octave" native_tests "linux-x86-64 gcc (native)" build
stage "Clang, size_t indices: kernels, host, modules, stress, Octave" \
    native_tests "linux-x86-64 clang, size_t indices (native)" build/clang
stage "GCC and Clang: the same bits on every cross-host case" \
    bash scripts/samebits.sh build/crosshost_cases.m build/clang/crosshost_cases.m
bash scripts/cross.sh
echo "== memcheck: the Octave builds under valgrind, its result"
memcheck_result

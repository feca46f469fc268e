#!/usr/bin/env bash
# The other platforms, built here with Debian's cross toolchains and run under emulation:
#   linux-aarch64 gcc    g++-aarch64-linux-gnu, under qemu-aarch64
#   linux-aarch64 clang  clang --target=aarch64-linux-gnu, under qemu-aarch64
#   windows-x86-64       MinGW-w64 (g++-mingw-w64-x86-64-posix), the modules as .mexw64 DLLs,
#                        under wine
# Each runs the tests labelled platform (tests/labels.cmake): every code path the platform
# has against the plain loops, the choice of path, the host's loading of modules, the
# cross-host cases and the thread tests, the longest of those on their first cases
# (tests/support/emulation.h); the native builds run the rest.  Each build's cross-host
# results must agree bit for bit with the native x86-64 ones (X86_CASES, default
# build/crosshost_cases.m, written by the native build's tests); no fused multiply-add may be
# in any module; the aarch64 builds hold the NEON and portable paths and no x86 one, their
# modules choose NEON, and the GCC guard keeps contraction off even without our flags.  Speed
# under emulation means nothing: no time of these runs is a measure of anything.
#
# Appends one "platform NAME: N passed, M failed" line per platform to $PLATFORM_SUMMARY when
# set (test.sh prints them at the end), and prints them itself otherwise; likewise the time of
# each stage to $STAGE_TIMES.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/platforms.sh
source scripts/stages.sh
need_packages $CROSS_PACKAGES

x86_cases=${X86_CASES:-build/crosshost_cases.m}
[ -f "$x86_cases" ] || { echo "cross.sh: no native results $x86_cases: run the native tests first" >&2; exit 2; }
jobs=$(nproc)
own_summary=0
if [ -z "${PLATFORM_SUMMARY:-}" ]; then
    PLATFORM_SUMMARY=$(mktemp); own_summary=1
fi
failed=0
fail() { echo "cross.sh: FAILED: $*" >&2; failed=1; }

# The test programs and the modules they load; the stress test is not run here.
programs="kernel_tests host_tests module_tests"
build() {  # DIR TOOLCHAIN [CMAKE ARGS...]
    local dir=$1 toolchain=$2; shift 2
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
          -DOCTAVE_MODULES=OFF -DGTEST_SOURCE=/usr/src/googletest "$@" >"$dir.configure.log" 2>&1 ||
        { cat "$dir.configure.log" >&2; return 1; }
    cmake --build "$dir" -j "$jobs" --target $programs
}

mkdir -p build
# A build that fails is reported and its platform's tests are left out; the others go on.
built=" "
stage "cross build: aarch64, GCC" build build/aarch64 cmake/aarch64-linux-gnu.cmake &&
    built+="build/aarch64 " || fail "the aarch64 GCC build"
stage "cross build: aarch64, Clang" build build/aarch64-clang cmake/aarch64-linux-gnu.cmake \
    -DAARCH64_COMPILER=clang && built+="build/aarch64-clang " || fail "the aarch64 Clang build"
stage "cross build: Windows x86-64, MinGW-w64" build build/windows cmake/x86_64-w64-mingw32.cmake &&
    built+="build/windows " || fail "the Windows build"
[ "$built" != " " ] || exit 1
aarch64_builds=$(for d in build/aarch64 build/aarch64-clang; do [[ $built == *" $d "* ]] && echo "$d"; done)

built_code() {
    local f d syms before=$failed
    failed=0
    echo "aarch64: no x86 fast path in the built code, the NEON and portable ones in its place"
    # Each instruction set's code is in its own namespace: avx2::, avx512::, neon::, portable::.
    for d in $aarch64_builds; do
        for f in "$d"/modules/*.mex "$d/tests/kernel_tests"; do
            syms=$(aarch64-linux-gnu-nm -C "$f")
            if grep -qE '(^|[^[:alnum:]_])avx(2|512)::' <<<"$syms"; then fail "$f holds x86 vector code"; fi
            # Wherever the portable table is (every module with a fast path), the NEON one is too.
            if grep -q ' portable::kernels$' <<<"$syms" && ! grep -q ' neon::kernels$' <<<"$syms"; then
                fail "$f lacks the NEON path"
            fi
        done
        syms=$(aarch64-linux-gnu-nm -C "$d/tests/kernel_tests")
        grep -q ' portable::kernels$' <<<"$syms" || fail "$d/tests/kernel_tests lacks the portable path"
        grep -q ' neon::kernels$' <<<"$syms" || fail "$d/tests/kernel_tests lacks the NEON path"
    done
    echo "no fused multiply-add: the aarch64 and Windows modules; GCC for aarch64 without our flags"
    bash scripts/check_nofma.sh $(for d in $built; do echo "$d/modules"; done) ||
        fail "fused multiply-adds in the cross-built modules"
    NOFMA_ISA_FLAGS=-march=armv8-a bash scripts/check_nofma.sh --sources aarch64-linux-gnu-g++ ||
        fail "fused multiply-adds in the sources built for aarch64 without our flags"
    local rc=$failed
    failed=$((before | rc))
    return $rc
}
stage "cross builds: the code paths they hold, no fused multiply-add" built_code

# run NAME DIR: the build's platform tests, its summary line and its bits.
run() {
    local name=$1 dir=$2 rc=0
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L platform || { fail "the $name tests"; rc=1; }
    platform_record "$name" "$dir"
    bash scripts/samebits.sh "$x86_cases" "$dir/crosshost_cases.m" || { fail "the $name bits"; rc=1; }
    return $rc
}
# run_aarch64 NAME DIR: run, and the path choice test chose NEON, the path the modules ran the
# cross-host cases on (the kernel tests run the portable path as well).
run_aarch64() {
    run "$1" "$2" || return 1
    grep -q 'chosen path: neon$' "$2/Testing/Temporary/LastTest.log" || {
        fail "$2: the tests did not choose the NEON path"; return 1; }
}
[[ $built == *" build/aarch64 "* ]] &&
    stage "linux-aarch64 gcc (qemu): the platform tests" run_aarch64 \
        "linux-aarch64 gcc, portable and neon paths (qemu)" build/aarch64
[[ $built == *" build/aarch64-clang "* ]] &&
    stage "linux-aarch64 clang (qemu): the platform tests" run_aarch64 \
        "linux-aarch64 clang, portable and neon paths (qemu)" build/aarch64-clang
# A wine prefix of the build's own, made before the tests (about 15 s): test programs that
# start at once on a prefix still being made can fail to reach its server.  Its server is
# left to end by itself, a few seconds after the last program, so that no wine process
# outlives the run holding ctest's output open.
windows() {
    export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >/dev/null 2>&1 || fail "making the wine prefix $WINEPREFIX"
    wineserver -w
    local rc=0
    run "windows-x86-64 mingw-w64 (wine)" build/windows || rc=1
    wineserver -w
    return $rc
}
[[ $built == *" build/windows "* ]] &&
    stage "windows-x86-64 mingw-w64 (wine): the platform tests" windows

if [ $own_summary -eq 1 ]; then
    cat "$PLATFORM_SUMMARY"; rm -f "$PLATFORM_SUMMARY"
fi
exit $failed

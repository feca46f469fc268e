#!/usr/bin/env bash
# The other platforms, built here with Debian's cross toolchains and run under emulation:
#   linux-aarch64 gcc    g++-aarch64-linux-gnu, under qemu-aarch64: every C++ test
#   linux-aarch64 clang  clang --target=aarch64-linux-gnu, under qemu-aarch64: the module and
#                        cross-host tests, and the kernel tests but for their four slowest
#                        (2 of its 3.5 minutes; under qemu the Clang build's tests run up to
#                        ten times longer than the GCC build's, which runs them all); not
#                        the stress test
#   windows-x86-64       MinGW-w64 (g++-mingw-w64-x86-64-posix), the modules as .mexw64 DLLs,
#                        under wine: every C++ test
# Each build's cross-host results must agree bit for bit with the native x86-64 ones
# (X86_CASES, default build/crosshost_cases.m, written by the native build's tests); no fused
# multiply-add may be in any module; the aarch64 builds hold the NEON and portable paths and no
# x86 one, their modules choose NEON, and the GCC guard keeps contraction off even without our
# flags.  Speed under emulation means nothing: no time of these runs is a measure of anything.
#
# Appends one "platform NAME: N passed, M failed" line per platform to $PLATFORM_SUMMARY when
# set (test.sh prints them at the end), and prints them itself otherwise.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/platforms.sh
need_packages cmake make clang file googletest qemu-user g++-aarch64-linux-gnu \
              g++-mingw-w64-x86-64-posix wine wine64

x86_cases=${X86_CASES:-build/crosshost_cases.m}
[ -f "$x86_cases" ] || { echo "cross.sh: no native results $x86_cases: run the native tests first" >&2; exit 2; }
jobs=$(nproc)
own_summary=0
if [ -z "${PLATFORM_SUMMARY:-}" ]; then
    PLATFORM_SUMMARY=$(mktemp); own_summary=1
fi
failed=0
fail() { echo "cross.sh: FAILED: $*" >&2; failed=1; }

configure() {  # DIR TOOLCHAIN [CMAKE ARGS...]
    local dir=$1 toolchain=$2; shift 2
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
          -DOCTAVE_MODULES=OFF -DGTEST_SOURCE=/usr/src/googletest "$@" >"$dir.configure.log" 2>&1 ||
        { cat "$dir.configure.log" >&2; return 1; }
}

echo "== cross builds: aarch64 with GCC and with Clang, Windows x86-64 with MinGW-w64"
mkdir -p build
configure build/aarch64 cmake/aarch64-linux-gnu.cmake &&
    cmake --build build/aarch64 -j "$jobs" || fail "the aarch64 GCC build"
configure build/aarch64-clang cmake/aarch64-linux-gnu.cmake -DAARCH64_COMPILER=clang &&
    cmake --build build/aarch64-clang -j "$jobs" || fail "the aarch64 Clang build"
configure build/windows cmake/x86_64-w64-mingw32.cmake &&
    cmake --build build/windows -j "$jobs" || fail "the Windows build"
[ $failed -eq 0 ] || exit 1

echo "== aarch64: no x86 fast path in the built code, the NEON and portable ones in its place"
# Each instruction set's code is in its own namespace: avx2::, avx512::, neon::, portable::.
for f in build/aarch64/modules/*.mex build/aarch64-clang/modules/*.mex \
         build/aarch64/tests/kernel_tests build/aarch64-clang/tests/kernel_tests; do
    syms=$(aarch64-linux-gnu-nm -C "$f")
    if grep -qE '(^|[^[:alnum:]_])avx(2|512)::' <<<"$syms"; then fail "$f holds x86 vector code"; fi
    # Wherever the portable table is (every module with a fast path), the NEON one is too.
    if grep -q ' portable::kernels$' <<<"$syms" && ! grep -q ' neon::kernels$' <<<"$syms"; then
        fail "$f lacks the NEON path"
    fi
done
for f in build/aarch64/tests/kernel_tests build/aarch64-clang/tests/kernel_tests; do
    syms=$(aarch64-linux-gnu-nm -C "$f")
    grep -q ' portable::kernels$' <<<"$syms" || fail "$f lacks the portable path"
    grep -q ' neon::kernels$' <<<"$syms" || fail "$f lacks the NEON path"
done
echo "== no fused multiply-add: the aarch64 and Windows modules; GCC for aarch64 without our flags"
bash scripts/check_nofma.sh build/aarch64/modules build/aarch64-clang/modules build/windows/modules ||
    fail "fused multiply-adds in the cross-built modules"
NOFMA_ISA_FLAGS=-march=armv8-a bash scripts/check_nofma.sh --sources aarch64-linux-gnu-g++ ||
    fail "fused multiply-adds in the sources built for aarch64 without our flags"

# run NAME DIR [CTEST ARGS...]: the build's tests, its summary line and its bits.
run() {
    local name=$1 dir=$2; shift 2
    echo "== $name: kernels, modules through the embedded host"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" || fail "the $name tests"
    platform_record "$name" "$dir"
    bash scripts/samebits.sh "$x86_cases" "$dir/crosshost_cases.m" || fail "the $name bits"
}
# chose_neon DIR: the path choice test of the build's last run chose NEON, the path its modules
# ran the cross-host cases on (the kernel tests run the portable path as well).
chose_neon() {
    grep -q 'chosen path: neon$' "$1/Testing/Temporary/LastTest.log" ||
        fail "$1: the tests did not choose the NEON path"
}
run "linux-aarch64 gcc, portable and neon paths (qemu)" build/aarch64
chose_neon build/aarch64
GTEST_FILTER='-CholDispatch.RunOfEqualOrdersMatchesBlockByBlock:FastLorentz.DirectionMatchesPlainBlocks:FastLorentz.QlmulMatchesPlainBlocks:FastSnode.TreeWalkMatchesScanOnRandomFactors' \
    run "linux-aarch64 clang, portable and neon paths (qemu, subset)" build/aarch64-clang -E stress
chose_neon build/aarch64-clang
# A wine prefix of the build's own, made before the tests (about 15 s): test programs that
# start at once on a prefix still being made can fail to reach its server.  Its server is
# left to end by itself, a few seconds after the last program, so that no wine process
# outlives the run holding ctest's output open.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1 || fail "making the wine prefix $WINEPREFIX"
wineserver -w
run "windows-x86-64 mingw-w64 (wine)" build/windows
wineserver -w

if [ $own_summary -eq 1 ]; then
    cat "$PLATFORM_SUMMARY"; rm -f "$PLATFORM_SUMMARY"
fi
exit $failed

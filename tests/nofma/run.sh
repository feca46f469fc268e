#!/usr/bin/env bash
# The FMA check against objects known to hold fused multiply-adds and the same objects built
# with the guard: it must fail on the first, name the instructions, and pass the second; for
# x86 with each compiler here and, where clang can target it, for AArch64 (disassembled with
# an objdump that reads it).  Then the source mode on a scratch tree laid out like lib/ and
# mex/, where a guarded source in lib/simd/ passes and an unguarded gateway fails.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# file(1) tells the check an object's architecture, the cross binutils disassemble AArch64.
source "$here/../../scripts/deps.sh"
need_packages file binutils-aarch64-linux-gnu
check="$here/../../scripts/check_nofma.sh"
# The guard every library and gateway source includes first.
guard="$here/../../lib/nocontract.h"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# expect RC PATTERN CMD...: CMD exits with RC and, when PATTERN is not empty, prints it.
expect() {
    local want=$1 pattern=$2 out rc; shift 2
    out=$("$@" 2>&1); rc=$?
    if [ $rc -ne "$want" ] || { [ -n "$pattern" ] && ! grep -qE -- "$pattern" <<<"$out"; }; then
        echo "FAIL: $* exited $rc (want $want${pattern:+, output matching $pattern}):"
        sed 's/^/    /' <<<"$out"
        failures=$((failures + 1))
    else
        echo "ok:   $* -> $rc"
    fi
}

compilers=()
for cxx in g++ clang++; do command -v "$cxx" >/dev/null && compilers+=("$cxx"); done

for cxx in "${compilers[@]}"; do
    "$cxx" -O2 -mfma -c "$here/fused.cpp" -o "$tmp/fused-$cxx.o"
    "$cxx" -O2 -mfma -include "$guard" -c "$here/fused.cpp" -o "$tmp/guarded-$cxx.o"
    expect 1 'vfn?madd[0-9]+sd' "$check" "$tmp/fused-$cxx.o"
    expect 0 '' "$check" "$tmp/guarded-$cxx.o"
done

if command -v clang++ >/dev/null &&
   clang++ --target=aarch64-linux-gnu -O2 -c "$here/fused.cpp" -o "$tmp/fused-a64.o" 2>/dev/null; then
    clang++ --target=aarch64-linux-gnu -O2 -include "$guard" -c "$here/fused.cpp" \
        -o "$tmp/guarded-a64.o"
    expect 1 'fmadd.*fmla|fmla.*fmadd' "$check" "$tmp/fused-a64.o"
    expect 0 '' "$check" "$tmp/guarded-a64.o"
else
    echo "skip: clang++ cannot target aarch64 here"
fi
# GCC for aarch64 fuses a*b+c by default (-ffp-contract=fast): the guard alone must stop it.
if command -v aarch64-linux-gnu-g++ >/dev/null; then
    aarch64-linux-gnu-g++ -O2 -c "$here/fused.cpp" -o "$tmp/fused-a64-gcc.o"
    aarch64-linux-gnu-g++ -O2 -include "$guard" -c "$here/fused.cpp" -o "$tmp/guarded-a64-gcc.o"
    expect 1 'fn?m(add|sub)' "$check" "$tmp/fused-a64-gcc.o"
    expect 0 '' "$check" "$tmp/guarded-a64-gcc.o"
else
    echo "skip: no aarch64-linux-gnu-g++ here"
fi

# A folder with nothing to check is an error, not a pass (a build that put its modules
# elsewhere must not look clean).
mkdir "$tmp/empty"
expect 2 'no objects' "$check" "$tmp/empty"

# The source mode: the guard as the tree's own header, first include of a lib/simd/ source.
tree="$tmp/tree"
mkdir -p "$tree/lib/simd" "$tree/mex"
cp "$guard" "$tree/lib/nocontract.h"
{ echo '#include "nocontract.h"'; cat "$here/fused.cpp"; } >"$tree/lib/simd/kernel.cpp"
for cxx in "${compilers[@]}"; do
    expect 0 '1 object' "$check" --sources "$cxx" --root "$tree"
done
cp "$here/fused.cpp" "$tree/mex/gateway.cpp"
for cxx in "${compilers[@]}"; do
    expect 1 'FMA  mex/gateway\.o' "$check" --sources "$cxx" --root "$tree"
done

[ $failures -eq 0 ] || { echo "$failures FMA check test(s) failed"; exit 1; }
echo "FMA check tests passed"

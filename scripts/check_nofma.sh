#!/usr/bin/env bash
# Proves that no fused multiply-add is in built code: every result must come from the written
# order of separately rounded multiplies and adds, so a single FMA instruction anywhere is a bug.
#
#   scripts/check_nofma.sh PATH...
#       Disassembles every .mex/.mexa64/.so/.dll/.o under each PATH (a folder, searched
#       recursively, or a file) and fails, naming the file, the instructions and the functions
#       holding them, on any x86 or AArch64 fused multiply-add.
#   scripts/check_nofma.sh --sources CXX [--root DIR]
#       Compiles every library and gateway source of the tree at DIR (default: this checkout)
#       with CXX at -O2 -std=c++17 -mavx2 -mfma and the compiler's default contraction, i.e.
#       as a user would who builds without our flags, and checks those objects the same way.
#       This is what shows that the guard each source includes switches contraction off.
#       NOFMA_ISA_FLAGS replaces "-mavx2 -mfma" (e.g. for another target).
#
# Exit status: 0 clean, 1 fused multiply-adds found, 2 nothing to check or a tool failed.
set -uo pipefail

die() { echo "check_nofma: $*" >&2; exit 2; }

# The fused forms.  x86: FMA3 (vfmadd132pd, ..., vfnmsub231sd, vfmaddsub*, vfmsubadd*), FMA4
# (vfmaddpd, ...), AVX-512 and Xeon Phi (v4fmaddps) and the FP16 complex forms (vfcmaddcph).
# AArch64: scalar fmadd/fmsub/fnmadd/fnmsub, vector fmla/fmls (and the widening fmlal*/fmlsl*),
# SVE fmad/fmsb/fnmad/fnmsb/fnmla/fnmls, and the bfloat16 bfmla*.
X86_FUSED='^v4?fc?n?m(add|sub)'
A64_FUSED='^b?f(n?m(add|sub|ad|sb)|n?ml[as](l[bt2]?)?)$'

# The architecture of an object, from file(1) or, without it, readelf.
arch_of() {
    local d
    if command -v file >/dev/null; then
        d=$(file -bL "$1")
    else
        d=$(readelf -h "$1" 2>/dev/null | sed -n 's/^ *Machine: *//p')
    fi
    case "$d" in
        *[Aa]arch64*|*ARM64*|*arm64*) echo aarch64 ;;
        *x86-64*|*X86-64*|*80386*|*Intel*) echo x86 ;;
        *) echo unknown ;;
    esac
}

# The disassembler for an architecture: the cross binutils or LLVM's (which reads every
# target) for AArch64, since a host objdump built for x86 alone prints no instructions for it.
objdump_for() {
    local c
    case "$1" in
        aarch64) for c in aarch64-linux-gnu-objdump llvm-objdump $(compgen -c llvm-objdump- | sort -rV); do
                     command -v "$c" >/dev/null && { echo "$c"; return; }
                 done ;;
    esac
    echo objdump
}

# Checks one object; prints a report and returns 1 when it holds fused multiply-adds.
check_object() {
    local f=$1 arch tool pattern out err rc report
    arch=$(arch_of "$f")
    tool=$(objdump_for "$arch")
    case "$arch" in
        aarch64) pattern=$A64_FUSED ;;
        x86)     pattern=$X86_FUSED ;;
        *)       pattern="$X86_FUSED|$A64_FUSED" ;;
    esac
    err=$(mktemp)
    out=$("$tool" -d -C "$f" 2>"$err"); rc=$?
    if [ $rc -ne 0 ] || grep -q "can't disassemble" "$err"; then
        echo "check_nofma: $tool cannot disassemble $f ($arch):" >&2
        cat "$err" >&2; rm -f "$err"
        return 2
    fi
    rm -f "$err"
    # Each instruction line is "ADDR:<tab>BYTES<tab>MNEMONIC OPERANDS" (GNU) or
    # "ADDR: BYTES<tab>MNEMONIC<tab>OPERANDS" (LLVM); symbol lines are "ADDR <name>:".
    report=$(awk -v pat="$pattern" '
        /^[0-9a-f]+ <.*>:$/ {
            fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn)
            if (length(fn) > 110) fn = substr(fn, 1, 107) "..."   # long template names
            next
        }
        /^ *[0-9a-f]+:/ {
            line = $0; sub(/^ *[0-9a-f]+:/, "", line)
            n = split(line, field, "\t"); i = 1
            while (i <= n && field[i] ~ /^ *$/) i++
            if (i + 1 > n) next                      # bytes only: a continuation line
            split(field[i + 1], word, " ")
            m = word[1]; if (m ~ /^\{/) m = word[2]  # an encoding hint such as {vex}
            if (m ~ pat) { total++; bymn[m]++; byfn[fn]++ }
        }
        END {
            if (!total) exit 0
            printf "  %d fused multiply-add instruction(s):", total
            for (m in bymn) printf " %s x%d", m, bymn[m]
            printf "\n"
            for (f in byfn) printf "    %5d in %s\n", byfn[f], f
        }' <<<"$out")
    if [ -n "$report" ]; then
        echo "FMA  $f ($arch)"
        echo "$report"
        return 1
    fi
    return 0
}

# Checks every object under the given folders or files.
check_paths() {
    local p f objs=() bad=0 rc
    for p in "$@"; do
        if [ -d "$p" ]; then
            while IFS= read -r -d '' f; do objs+=("$f"); done < <(find "$p" -type f \
                \( -name '*.mex' -o -name '*.mexa64' -o -name '*.mexmaca64' -o -name '*.mexw64' \
                   -o -name '*.so' -o -name '*.so.*' -o -name '*.dll' -o -name '*.o' \) -print0 | sort -z)
        elif [ -f "$p" ]; then
            objs+=("$p")
        else
            die "no such file or folder: $p"
        fi
    done
    [ ${#objs[@]} -gt 0 ] || die "no objects to check in: $*"
    for f in "${objs[@]}"; do
        check_object "$f"; rc=$?
        [ $rc -gt $bad ] && bad=$rc
    done
    if [ $bad -eq 0 ]; then
        echo "check_nofma: no fused multiply-add in ${#objs[@]} object(s) under: $*"
    elif [ $bad -eq 1 ]; then
        echo "check_nofma: fused multiply-adds found (see above)" >&2
    fi
    return $bad
}

# Compiles the tree's sources as a user without our flags would, then checks the objects.
check_sources() {
    local cxx=$1 root=$2 srcs=() s rc
    command -v "$cxx" >/dev/null || die "compiler not found: $cxx"
    [ -d "$root/lib" ] || die "not a source tree (no lib/): $root"
    shopt -s nullglob
    for s in "$root"/lib/*.cpp "$root"/lib/simd/*.cpp "$root"/mex/*.cpp "$root"/host/mexversion.cpp; do
        srcs+=("${s#"$root"/}")
    done
    shopt -u nullglob
    [ ${#srcs[@]} -gt 0 ] || die "no sources under $root"
    objdir=$(mktemp -d)
    trap 'rm -rf "$objdir"' EXIT
    echo "check_nofma: compiling ${#srcs[@]} sources with $cxx -O2 ${NOFMA_ISA_FLAGS:--mavx2 -mfma}"
    # One job per source, the largest first since they take longest; the objects mirror the
    # source tree (lib/simd/x.o beside lib/x.o), so the report names them by source.  A
    # source that does not compile is a failure: its code is not proven.
    export CXX_UNDER_TEST=$cxx ROOT_UNDER_TEST=$root OBJ_DIR=$objdir
    export ISA_FLAGS="${NOFMA_ISA_FLAGS:--mavx2 -mfma}"
    (cd "$root" && ls -S "${srcs[@]}" | tr '\n' '\0') | xargs -0 -P "$(nproc)" -I{} bash -c '
        s=$1; o="$OBJ_DIR/${s%.cpp}.o"
        mkdir -p "$(dirname "$o")" && cd "$ROOT_UNDER_TEST" &&
        "$CXX_UNDER_TEST" -O2 -std=c++17 $ISA_FLAGS -Ilib -Ilib/simd -Imex -Ihost \
            -c "$s" -o "$o" 2>"$o.log" || : >"$o.failed"
    ' _ {}
    rc=0
    for s in "${srcs[@]}"; do
        [ -e "$objdir/${s%.cpp}.o.failed" ] || continue
        echo "check_nofma: $cxx cannot compile $s:" >&2
        { grep -m 4 "error" "$objdir/${s%.cpp}.o.log" || tail -n 4 "$objdir/${s%.cpp}.o.log"; } >&2
        rc=2
    done
    [ $rc -eq 0 ] || { echo "check_nofma: compiling the sources with $cxx failed" >&2; return 2; }
    (cd "$objdir" && check_paths $(ls -d lib mex host 2>/dev/null))
}

[ $# -gt 0 ] || die "usage: $0 PATH... | $0 --sources CXX [--root DIR]"
if [ "$1" = --sources ]; then
    [ $# -ge 2 ] || die "--sources needs a compiler"
    cxx=$2; root="$(cd "$(dirname "$0")/.." && pwd)"
    shift 2
    if [ $# -gt 0 ]; then
        [ "$1" = --root ] && [ $# -eq 2 ] || die "usage: $0 --sources CXX [--root DIR]"
        root=$2
    fi
    check_sources "$cxx" "$root"
else
    check_paths "$@"
fi

#!/usr/bin/env bash
# Line coverage of lib/ (lib/simd/ included) from the committed fuzz corpus: builds the
# harnesses with clang's source-based coverage (-fprofile-instr-generate -fcoverage-mapping, no
# sanitizers) into build/fuzzcov, replays each fuzz/corpus/<module> once (-runs=0), merges the
# profiles of the six modules and prints one markdown row per source or body file: lines
# covered / lines.  A line of a body compiled once per instruction set (lib/simd/*.inc) counts
# as covered when any of its copies ran it.
#   scripts/fuzz_coverage.sh [corpus-root]     (default: fuzz/corpus)
# The full llvm-cov report stays in build/fuzzcov/coverage.txt, the annotated sources can be
# shown with the llvm-cov show line it prints at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages cmake make clang libclang-rt-14-dev llvm-14

root=${1:-fuzz/corpus}
modules=(conechol lornegroot lorwmul lordirv snodepattern ddsum)
build=build/fuzzcov
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)

CXX=clang++ cmake -S . -B "$build" -DFUZZ=ON -DFUZZ_COVERAGE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${modules[@]/#/fuzz_}" >/dev/null

prof=$build/profiles
rm -rf "$prof"
mkdir -p "$prof"
objects=()
for m in "${modules[@]}"; do
    # %m keeps one file per instrumented object (harness, host, module) of the process.
    LLVM_PROFILE_FILE="$prof/$m-%p-%m.profraw" "$build/fuzz/fuzz_$m" -runs=0 "$root/$m" \
        >"$prof/$m.log" 2>&1 || { echo "replay of $root/$m failed: $prof/$m.log" >&2; exit 1; }
    objects+=(-object "$build/modules/$m.mex")
done
"$profdata" merge -sparse "$prof"/*.profraw -o "$build/corpus.profdata"

# The first object goes without -object; the sources listed restrict the report to lib/.
"$cov" report -instr-profile="$build/corpus.profdata" "${objects[@]:1}" \
    $(find lib -name '*.cpp' -o -name '*.h' -o -name '*.inc' | sort) >"$build/coverage.txt"

# llvm-cov report's columns (file names relative to lib/): Filename, Regions, Missed, Cover,
# Functions, Missed, Executed, Lines, Missed, Cover, Branches, Missed, Cover.
echo "| File | Lines covered / lines | Line coverage |"
echo "|---|---|---|"
awk '
    NF >= 13 && $1 != "TOTAL" && $2 ~ /^[0-9]+$/ {
        printf "| `lib/%s` | %d / %d | %s |\n", $1, $8 - $9, $8, $10
    }
    $1 == "TOTAL" { printf "| all of lib/ | %d / %d | %s |\n", $8 - $9, $8, $10 }
' "$build/coverage.txt"
echo
echo "annotated sources: $cov show -instr-profile=$build/corpus.profdata ${objects[*]:1} lib/simd/cholBlock.inc"

#!/usr/bin/env bash
# The fuzz step of the test command: builds the libFuzzer harnesses (clang, ASan, UBSan) into
# build/fuzz, replays each committed corpus in fuzz/corpus/<module>, then fuzzes each module for
# FUZZ_SECONDS seconds (default 10) from a scratch copy of its corpus.  Any crash, sanitizer
# report, host violation or unexpected error aborts the harness, and the script fails, leaving
# the reproducer in build/fuzz/findings.
#   scripts/fuzz.sh [module ...]        (default: all six)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages cmake make clang
need_packages "$(clang_rt_package)"

seconds=${FUZZ_SECONDS:-10}
modules=("$@")
[ ${#modules[@]} -eq 0 ] && modules=(conechol lornegroot lorwmul lordirv snodepattern ddsum)

CXX=clang++ cmake -S . -B build/fuzz -DFUZZ=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${modules[@]/#/fuzz_}"

# The modules resolve the shared sanitizer runtime; it has to be the first library loaded.
# Only the harnesses get it: the tools the script runs are not instrumented.
runtime=$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)
harness() {
    env LD_PRELOAD="$runtime" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$@"
}

findings=build/fuzz/findings
mkdir -p "$findings"
# fuzz_one MODULE: the corpus replay, then the timed fuzzing from a scratch copy of it.
fuzz_one() {
    local m=$1 bin corpus work
    bin=build/fuzz/fuzz/fuzz_$m
    corpus=fuzz/corpus/$m
    echo "== fuzz $m: replaying $(ls "$corpus" | wc -l) corpus inputs, then ${seconds}s of fuzzing"
    if ! FUZZ_STATS=1 harness "$bin" -runs=0 -timeout=10 -rss_limit_mb=2048 "$corpus" \
            >"$findings/$m.replay.log" 2>&1; then
        echo "fuzz $m: the corpus replay failed; see $findings/$m.replay.log" >&2
        tail -n 30 "$findings/$m.replay.log" >&2
        return 1
    fi
    # How many of the replayed calls got past the checks to a result.
    grep -E "^fuzz stats: [0-9]+ results" "$findings/$m.replay.log" | sed "s/^fuzz stats:/fuzz $m: replay:/" || true
    work=$(mktemp -d)
    cp "$corpus"/* "$work"/ 2>/dev/null || true
    if ! harness "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$findings/$m-" "$work" >"$findings/$m.log" 2>&1; then
        echo "fuzz $m: a finding; see $findings/$m.log and $findings/$m-*" >&2
        tail -n 40 "$findings/$m.log" >&2
        rm -rf "$work"
        return 1
    else
        grep -E "stat::number_of_executed_units" "$findings/$m.log" | sed "s/^/fuzz $m: /" || true
    fi
    rm -rf "$work"
}

# One module per processor at a time (each harness runs on one, for its full time), their
# messages printed in order at the end.
jobs=$(nproc)
running=0
for m in "${modules[@]}"; do
    if [ $running -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
    { if fuzz_one "$m"; then s=0; else s=1; fi; echo $s >"$findings/$m.status"; } >"$findings/$m.out" 2>&1 &
    running=$((running + 1))
done
wait
status=0
for m in "${modules[@]}"; do
    cat "$findings/$m.out"
    [ "$(cat "$findings/$m.status" 2>/dev/null)" = 0 ] || status=1
done
exit $status

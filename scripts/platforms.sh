# Sourced by test.sh and cross.sh: one summary line per platform that the test command ran.
#
# platform_record NAME BUILD_DIR appends "platform NAME: N passed, M failed" to the file named
# by $PLATFORM_SUMMARY, counted from the last ctest run in BUILD_DIR (its
# Testing/Temporary/LastTest.log holds every test program's output): the closing lines of
# each GoogleTest program and of the Octave test runner.  A ctest entry that failed without
# such a line (a crash, a timeout) counts as one failed test.
platform_counts() {
    local log="$1/Testing/Temporary/LastTest.log"
    [ -f "$log" ] || { echo "0 1"; return; }
    awk '
        /^[0-9]+\/[0-9]+ Test: /                     { counted = 0 }
        /^\[  PASSED  \] [0-9]+ tests?\./            { p += $4; counted = 1 }
        /^\[  FAILED  \] [0-9]+ tests?, listed below/ { f += $4; counted = 1 }
        /^[0-9]+ passed, [0-9]+ failed$/             { p += $1; f += $3; counted = 1 }
        /^Test Failed\./                             { if (!counted) f += 1 }
        END { print p + 0, f + 0 }' "$log"
}

platform_record() {
    local name=$1 dir=$2 counts
    counts=$(platform_counts "$dir")
    echo "platform $name: ${counts% *} passed, ${counts#* } failed" >>"${PLATFORM_SUMMARY:?}"
}

# Sourced by test.sh and cross.sh: each step of the test command as a timed stage.
#
# stage NAME CMD...  prints "== NAME", runs CMD and appends "NAME<tab>SECONDS<tab>ok|FAILED" to
#                    the file named by $STAGE_TIMES (when set); returns CMD's status.
# stage_table        prints those lines as a table, with the total.
stage() {
    local name=$1 start status=0; shift
    echo "== $name"
    start=$(date +%s)
    "$@" || status=$?
    if [ -n "${STAGE_TIMES:-}" ]; then
        printf '%s\t%d\t%s\n' "$name" $(($(date +%s) - start)) \
            "$([ $status -eq 0 ] && echo ok || echo FAILED)" >>"$STAGE_TIMES"
    fi
    return $status
}

stage_table() {
    [ -s "${STAGE_TIMES:-}" ] || return 0
    echo "== stages (seconds)"
    awk -F '\t' '{ printf "%6d  %-6s  %s\n", $2, $3, $1; total += $2 }
                 END { printf "%6d          total\n", total }' "$STAGE_TIMES"
}

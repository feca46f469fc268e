#!/usr/bin/env bash
# samebits.sh A B: whether two files of results written as bit patterns (16 hex digits per
# double, as the cross-host cases are) agree in every bit, except that any two NaNs agree
# whatever their sign and payload: which operand's NaN an IEEE operation passes on is not
# part of the written order.  Prints the first differing line otherwise.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 A B" >&2; exit 2; }
# Every NaN pattern (exponent all ones, fraction not zero) becomes the word nan.
canon() {
    sed -E -e 's/\b[7f]ff0000000000000\b/&inf/g' \
           -e 's/\b[7f]ff[0-9a-f]{13}\b/nan/g' -e 's/\b([7f]ff0000000000000)inf\b/\1/g' "$1"
}
if ! diff <(canon "$1") <(canon "$2") >/dev/null; then
    echo "samebits: $1 and $2 differ:" >&2
    diff <(canon "$1") <(canon "$2") | head -n 4 | cut -c 1-300 >&2
    exit 1
fi
echo "samebits: $1 and $2 agree bit for bit (NaN payloads aside)"

#!/usr/bin/env bash
# Peak memory of the batch interpreter making pages in-process, for a short
# and a long Run.bat side by side: the long one should need little more than
# the short one plus its own text (the batch is read whole; the pages are
# written as they are made, and only a small window of lines is under way).
#
# With BIG lines of MB megabytes each (a product value of that size), it
# also shows the peak for them at the default number of workers: the lines
# under way stay within a byte budget, so this is about the batch's text
# and a small multiple of one line, not of all of them.
#
#   bench/batch/bench-memory.sh [BUILD_DIR] [SHORT] [LONG] [BIG MB]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
short=${2:-1000}
long=${3:-100000}
big=${4:-0}
bigMb=${5:-100}
interpreter=$build/bin/dodediz-bat
[ -x "$interpreter" ] && [ -x /usr/bin/time ] || { echo "needs $interpreter and /usr/bin/time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/scripts/make-demo.sh" "$work/keys" >/dev/null

run() { # N: prints the batch's size and the peak resident memory, in KiB
    local dir=$work/run-$1
    mkdir -p "$dir"
    cp "$work/keys/my-pubcert.pem" "$work/keys/my-prvkey.pem" "$work/keys/paypal_cert_pem.txt" "$dir/"
    awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++)
        printf "Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt \"cmd=_xclick,business=seller-test-only@example.com,item_name=Product %d,item_number=P-%d,amount=%d.95,currency_code=USD,lc=US,cert_id=TESTONLYCERTID,no_shipping=1,no_note=1,return= https://example.com/thanks,cancel_return=https://example.com/cancel,bn=PP-BuyNowBF\" \"Product %d.htm\"\r\n\r\n", i, i, i, i }' \
        >"$dir/Run.bat"
    local peak
    peak=$(cd "$dir" && /usr/bin/time -f %M "$interpreter" Run.bat 2>&1 >/dev/null | tail -1)
    [ "$(find "$dir" -name '*.htm' | wc -l)" -eq "$1" ] || { echo "pages missing" >&2; exit 1; }
    echo "$(( $(stat -c %s "$dir/Run.bat") / 1024 )) $peak"
    rm -rf "$dir"
}

read -r sbat speak < <(run "$short")
read -r lbat lpeak < <(run "$long")
echo "$short lines: Run.bat $sbat KiB, peak $speak KiB"
echo "$long lines: Run.bat $lbat KiB, peak $lpeak KiB"
echo "the longer batch needs $((lpeak - speak - (lbat - sbat))) KiB more than the shorter one beyond its own text"

if [ "$big" -gt 0 ]; then
    dir=$work/run-big
    mkdir -p "$dir"
    cp "$work/keys/my-pubcert.pem" "$work/keys/my-prvkey.pem" "$work/keys/paypal_cert_pem.txt" "$dir/"
    value=$(head -c $((bigMb * 1024 * 1024)) /dev/zero | tr '\0' x)
    for i in $(seq 1 "$big"); do
        printf 'Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt "cmd=_xclick,business=seller-test-only@example.com,item_name=%s %d,amount=1.95,cert_id=TESTONLYCERTID" "Big %d.htm"\r\n' "$value" "$i" "$i"
    done >"$dir/Run.bat"
    unset value
    peak=$(cd "$dir" && /usr/bin/time -f %M "$interpreter" Run.bat 2>&1 >/dev/null | tail -1)
    made=$(find "$dir" -name '*.htm' | wc -l)
    echo "$big lines of $bigMb MB: Run.bat $(( $(stat -c %s "$dir/Run.bat") / 1024 / 1024 )) MiB, peak $((peak / 1024)) MiB, $made pages"
    rm -rf "$dir"
fi

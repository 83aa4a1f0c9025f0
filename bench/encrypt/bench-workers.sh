#!/usr/bin/env bash
# How the pages' time and CPU grow with the interpreter's workers: the same
# Run.bat of N lines run by dodediz-bat with DODEDIZ_JOBS=1, 2, 4, ... up to
# the cores, each in a fresh folder, best of ROUNDS.
#
#   bench/encrypt/bench-workers.sh [BUILD_DIR] [N] [ROUNDS] [WORKERS...]
#
# With BASELINE=OTHER_BUILD_DIR, that build's interpreter runs too, round by
# round in turn with this one, so that both see the same machine; the ratio
# of their CPU per page is printed.
#
# Prints per worker count the wall, user and system seconds, and the CPU of
# one page counted in RSA-2048 signatures: on one core (openssl speed), and
# at the same load (openssl speed -multi WORKERS: a signature's CPU when that
# many run side by side, which on a machine whose cores are shared threads
# is more than on one). The second is what the work itself costs.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
n=${2:-10000}
rounds=${3:-3}
shift $(($# < 3 ? $# : 3))
cores=$(nproc)
workers=("$@")
if [ ${#workers[@]} -eq 0 ]; then
    workers=()
    for w in 1 2 4 8 16 32 64; do
        [ "$w" -lt "$cores" ] && workers+=("$w")
    done
    workers+=("$cores")
fi
interpreter=$build/bin/dodediz-bat
[ -x "$interpreter" ] || { echo "no $interpreter: build the target dodediz-bat first" >&2; exit 1; }
baseline=""
if [ -n "${BASELINE:-}" ]; then
    baseline=$(cd "$BASELINE" && pwd)/bin/dodediz-bat
    [ -x "$baseline" ] || { echo "no $baseline" >&2; exit 1; }
fi
command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/scripts/make-demo.sh" "$work/keys" >/dev/null
keys=(my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt)
for i in $(seq 1 "$n"); do
    printf 'Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt "%s" "%s.htm"\r\n\r\n' \
        "cmd=_xclick,business=seller-test-only@example.com,item_name=Product $i,item_number=P-$i,amount=$i.95,currency_code=USD,lc=US,cert_id=TESTONLYCERTID,no_shipping=1,no_note=1,return=https://example.com/thanks,cancel_return=https://example.com/cancel,bn=PP-BuyNowBF" \
        "Product $i"
done >"$work/Run.bat"

sign_ms=$(openssl speed -seconds 2 rsa2048 2>/dev/null | awk '/^rsa 2048 bits/ { printf "%.4f", $4 * 1000 }')
# A signature's CPU in ms when WORKERS processes sign side by side.
loaded_sign_ms() {
    if [ "$1" -eq 1 ]; then
        echo "$sign_ms"
        return
    fi
    openssl speed -multi "$1" -seconds 2 rsa2048 2>/dev/null |
        awk -v w="$1" '/^rsa 2048 bits/ { printf "%.4f", w * 1000 / $6 }'
}

run_once() { # INTERPRETER WORKERS: prints wall user system seconds
    local dir=$work/run
    rm -rf "$dir"
    mkdir "$dir"
    for k in "${keys[@]}"; do cp "$work/keys/$k" "$dir/"; done
    cp "$work/Run.bat" "$dir/"
    local TIMEFORMAT='%R %U %S' times
    times=$({ time (cd "$dir" && DODEDIZ_JOBS=$2 "$1" Run.bat >"$work/log" 2>&1); } 2>&1)
    [ "$(find "$dir" -name '*.htm' | wc -l)" -eq "$n" ] || { cat "$work/log" >&2; echo "pages missing" >&2; exit 1; }
    echo "$times"
}

best_of() { # "WALL USER SYSTEM" lines: the least wall, and the least CPU with its parts
    awk 'NF == 3 { if (!n++ || $1 < bw) { bw = $1 } if (n == 1 || $2 + $3 < bc) { bc = $2 + $3; bu = $2; bs = $3 } }
        END { print bw, bu, bs }'
}

echo "pages: $n, best of $rounds; one signature: $sign_ms ms (openssl speed rsa2048)"
[ -n "$baseline" ] && echo "baseline: $baseline, run in turn with $interpreter"
printf '%-8s %-9s %8s %8s %8s %11s %9s %11s\n' workers build wall user system "CPU/page" "in signs" "at load"
for w in "${workers[@]}"; do
    : >"$work/ours.txt"
    : >"$work/base.txt"
    for _ in $(seq 1 "$rounds"); do
        run_once "$interpreter" "$w" >>"$work/ours.txt"
        [ -n "$baseline" ] && run_once "$baseline" "$w" >>"$work/base.txt"
    done
    loaded=$(loaded_sign_ms "$w")
    for side in ours base; do
        [ -s "$work/$side.txt" ] || continue
        read -r wall user sys < <(best_of <"$work/$side.txt")
        label=this
        [ "$side" = base ] && label=baseline
        awk -v w="$w" -v l="$label" -v wall="$wall" -v u="$user" -v s="$sys" -v n="$n" -v sign="$sign_ms" -v load="$loaded" 'BEGIN {
            per = (u + s) * 1000 / n
            printf "%-8s %-9s %7.2fs %7.2fs %7.2fs %8.3f ms %9.2f %11.2f\n", w, l, wall, u, s, per, per / sign, per / load }'
    done
    if [ -n "$baseline" ]; then
        read -r _ ou os < <(best_of <"$work/ours.txt")
        read -r _ bu bs < <(best_of <"$work/base.txt")
        awk -v o="$(awk -v u="$ou" -v s="$os" 'BEGIN { print u + s }')" -v b="$(awk -v u="$bu" -v s="$bs" 'BEGIN { print u + s }')" \
            'BEGIN { printf "         CPU this/baseline: %.2f\n", o / b }'
    fi
done

#!/usr/bin/env bash
# dodediz-job links against the stand-in PayPal REST API answering each
# call after DELAY_MS: the first sync of PRODUCTS products (calls side by
# side), the second sync of the same job (nothing to change: only the list),
# and the first sync again made one call at a time (DODEDIZ_PAYPAL_CONNECTIONS=1).
#
#   bench/links/bench-links.sh BUILD_DIR [PRODUCTS] [DELAY_MS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [PRODUCTS] [DELAY_MS]}
products=${2:-1000}
delay=${3:-50}
here=$(cd "$(dirname "$0")" && pwd)
job_tool=$(cd "$build" && pwd)/bin/dodediz-job
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

source "$here/standin.sh"

write_job "$work/shop.vjb" "$products"

sync() { # FOLDER LABEL [ENV...]: prints the seconds the sync took
    local folder=$1 label=$2
    shift 2
    mkdir -p "$folder"
    local start end
    start=$(date +%s.%N)
    env DODEDIZ_PAYPAL_API_URL="https://127.0.0.1:$port" SSL_CERT_FILE="$ca" \
        DODEDIZ_PAYPAL_CLIENT_ID=bench-client DODEDIZ_PAYPAL_CLIENT_SECRET=bench-secret "$@" \
        "$job_tool" links "$work/shop.vjb" --folder "$folder" >"$work/$label.out" 2>"$work/$label.err" ||
        { cat "$work/$label.err" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

start_standin side-by-side
first=$(sync "$work/a" first)
second=$(sync "$work/a" second)
start_standin one-at-a-time
serial=$(sync "$work/b" serial DODEDIZ_PAYPAL_CONNECTIONS=1)

echo "$products products, each call answered after $delay ms:"
printf '  first sync, calls side by side:  %6.2f s   (%s)\n' "$first" "$(cat "$work/first.out")"
printf '  second sync, nothing to change:  %6.2f s   (%s)\n' "$second" "$(cat "$work/second.out")"
printf '  first sync, one call at a time:  %6.2f s   (%s)\n' "$serial" "$(cat "$work/serial.out")"
printf '  one at a time / side by side:    %6.1f times\n' "$(awk -v a="$serial" -v b="$first" 'BEGIN { print a / b }')"

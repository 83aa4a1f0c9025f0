#!/usr/bin/env bash
# dodediz-job catalogue for a job of N products in a demo folder, beside
# dodediz-job generate of the same job, in one run: the page with a QR code
# for every product (all with Payment Links) on one core, the page with an
# encrypted Buy Now form for every product (no links) against generate, the
# QR pictures and the label sheet; the page's and the sheet's size a product.
#
#   bench/catalogue/bench-catalogue.sh BUILD_DIR [N] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [N] [ROUNDS]}" && pwd)
n=${2:-10000}
rounds=${3:-3}
job_tool=$build/bin/dodediz-job
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/scripts/make-demo.sh" "$work/demo" >/dev/null
{
    printf '[Project Info]\r\nTotalItems=%d\r\nPayPalUsername=seller-test-only@example.com\r\n' $((n - 1))
    printf 'cert_id=TESTONLYCERTID\r\nLocation=US\r\nshipping=0\r\nCurrency=USD\r\n'
    printf 'ReturnUrl=https://example.com/thanks\r\nCancelUrl=https://example.com/cancel\r\n'
    for i in $(seq 0 $((n - 1))); do
        printf '\r\n[Product %d]\r\nName=Product %d\r\nId=P-%d\r\nAmount=%d.95\r\n' "$i" "$i" "$i" $((i % 90 + 1))
    done
} >"$work/demo/bench.vjb"
links() { # a links row for every product, as `links` writes them
    printf 'product_id,name,amount,currency,resource_id,payment_link,status,attempt\r\n'
    for i in $(seq 0 $((n - 1))); do
        printf 'P-%d,Product %d,%d.95,USD,PLB-%d,https://www.paypal.com/ncp/payment/L%012dX,ACTIVE,0\r\n' \
            "$i" "$i" $((i % 90 + 1)) "$i" "$i"
    done
}
links >"$work/links.csv"

seconds() { # COMMAND...: its wall time in seconds; fails with it
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
best() { sort -n | head -n 1; }

cd "$work/demo"
declare -A times
for _ in $(seq "$rounds"); do
    rm -f payment-links.csv index.html Run.bat Run.log ./*.htm
    times[generate]+="$(seconds "$job_tool" generate bench.vjb) "
    rm -f ./*.htm
    times[forms]+="$(seconds "$job_tool" catalogue bench.vjb) "
    forms_size=$(stat -c %s index.html)
    cp "$work/links.csv" payment-links.csv
    times[codes_one_core]+="$(seconds taskset -c 0 "$job_tool" catalogue bench.vjb) "
    codes_size=$(stat -c %s index.html)
    rm -rf pictures
    times[pictures]+="$(seconds "$job_tool" catalogue bench.vjb --qr-folder pictures) "
    times[labels]+="$(seconds "$job_tool" catalogue bench.vjb --labels labels.pdf --paper a4) "
    labels_size=$(stat -c %s labels.pdf)
    times[codes]+="$(seconds "$job_tool" catalogue bench.vjb) "
done
pick() { tr ' ' '\n' <<<"${times[$1]}" | grep . | best; }
generate=$(pick generate)
forms=$(pick forms)
codes=$(pick codes)
echo "$n products, best of $rounds, on $(nproc) cores:"
printf '  dodediz-job generate (the pages):            %7.3f s\n' "$generate"
printf '  catalogue, every product with a QR code:     %7.3f s on one core (%s bytes, %.0f a product)\n' \
    "$(pick codes_one_core)" "$codes_size" "$(awk -v s="$codes_size" -v n="$n" 'BEGIN { print s / n }')"
printf '  catalogue, every product with a Buy Now form: %7.3f s (%.2f times generate; %.0f bytes a product)\n' \
    "$forms" "$(awk -v a="$forms" -v b="$generate" 'BEGIN { print a / b }')" \
    "$(awk -v s="$forms_size" -v n="$n" 'BEGIN { print s / n }')"
printf '  the QR pictures:                             %7.3f s (the page and %d PNGs; the page alone %.3f s)\n' \
    "$(pick pictures)" "$n" "$codes"
printf '  the label sheet:                             %7.3f s (the page and %d labels, %.0f bytes a label)\n' \
    "$(pick labels)" "$n" "$(awk -v s="$labels_size" -v n="$n" 'BEGIN { print s / n }')"

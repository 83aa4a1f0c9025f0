#!/usr/bin/env bash
# Time to make N Buy Now pages, side by side in one run with the same
# throwaway certificates:
#   ours:   a Run.bat of N lines run by our batch interpreter, which starts
#           the encryption tool once per product (or, when the interpreter
#           is not built, the tool started once per product from this
#           script: the same number of process starts);
#   recipe: the usual command-line way, per product
#           openssl smime -sign ... | openssl smime -encrypt -des3 ...
#           (it writes only the PEM text, no page around it).
#
#   bench/encrypt/bench-encrypt.sh [BUILD_DIR] [N] [ROUNDS]
#
# Prints the best of ROUNDS for each side, the time per page and the ratio.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
n=${2:-200}
rounds=${3:-3}
bin=$build/bin
if [ ! -x "$bin/dodediz" ]; then
    echo "no $bin/dodediz: build the target dodediz first" >&2
    exit 1
fi
command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/scripts/make-demo.sh" "$work/keys" >/dev/null
keys=(my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt)

# The products: the batch line's variables as the window writes them.
declare -a vars names
for i in $(seq 1 "$n"); do
    names[i]="Product $i, size M"
    vars[i]="cmd=_xclick,business=seller-test-only@example.com,item_name=${names[i]},item_number=P-$i,amount=$i.95,currency_code=USD,lc=US,cert_id=TESTONLYCERTID,no_shipping=1,no_note=1,return= https://example.com/thanks,cancel_return=https://example.com/cancel,bn=PP-BuyNowBF"
done

fresh_folder() { # DIR: the three key files, nothing else
    rm -rf "$1"
    mkdir -p "$1"
    for k in "${keys[@]}"; do cp "$work/keys/$k" "$1/"; done
}

now_ns() { date +%s%N; }
calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; } # EXPR [DECIMALS]

interpreter=""
[ -x "$bin/dodediz-bat" ] && interpreter="$bin/dodediz-bat"

run_ours() { # prints elapsed ns
    local dir=$work/ours start end
    fresh_folder "$dir"
    if [ -n "$interpreter" ]; then
        for i in $(seq 1 "$n"); do
            printf 'Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt "%s" "%s.htm"\r\n\r\n' \
                "${vars[i]}" "${names[i]}"
        done >"$dir/Run.bat"
        start=$(now_ns)
        (cd "$dir" && "$interpreter" Run.bat)
        end=$(now_ns)
    else
        start=$(now_ns)
        (cd "$dir" && for i in $(seq 1 "$n"); do
            "$bin/dodediz" "${keys[@]}" "${vars[i]}" "${names[i]}.htm"
        done)
        end=$(now_ns)
    fi
    [ "$(find "$dir" -name '*.htm' | wc -l)" -eq "$n" ] || { echo "ours: pages missing" >&2; exit 1; }
    echo $((end - start))
}

run_recipe() {
    local dir=$work/recipe start end
    fresh_folder "$dir"
    # The data to sign, one name=value line each, made before the clock starts.
    for i in $(seq 1 "$n"); do
        printf 'cmd=_xclick\nbusiness=seller-test-only@example.com\nitem_name=%s\nitem_number=P-%s\namount=%s.95\ncurrency_code=USD\nlc=US\ncert_id=TESTONLYCERTID\nno_shipping=1\nno_note=1\nreturn=https://example.com/thanks\ncancel_return=https://example.com/cancel\nbn=PP-BuyNowBF' \
            "${names[i]}" "$i" "$i" >"$dir/data-$i.txt"
    done
    start=$(now_ns)
    (cd "$dir" && for i in $(seq 1 "$n"); do
        openssl smime -sign -in "data-$i.txt" -signer my-pubcert.pem -inkey my-prvkey.pem \
            -outform der -nodetach -binary |
            openssl smime -encrypt -des3 -binary -outform pem paypal_cert_pem.txt >"page-$i.pem"
    done)
    end=$(now_ns)
    [ "$(find "$dir" -name 'page-*.pem' -size +1k | wc -l)" -eq "$n" ] || { echo "recipe: pages missing" >&2; exit 1; }
    echo $((end - start))
}

# One page of ours must open with the stand-in PayPal key and carry the
# seller's signature, or the figures mean nothing.
check_one_page() {
    local dir=$work/ours page
    page="$dir/${names[1]}.htm"
    sed -n '/BEGIN PKCS7/,/END PKCS7/p' "$page" | sed 's/.*value="//; s/">$//' >"$work/check.pem"
    openssl smime -decrypt -inform PEM -in "$work/check.pem" -recip "$work/keys/paypal_cert_pem.txt" \
        -inkey "$work/keys/test-only/paypal_prvkey.pem" -binary -out "$work/check.der"
    openssl smime -verify -inform DER -in "$work/check.der" -CAfile "$work/keys/my-pubcert.pem" -binary \
        -out "$work/check.txt" 2>/dev/null
    grep -qx "item_name=${names[1]}" "$work/check.txt" || { echo "page check failed" >&2; exit 1; }
}

best_ours=""
best_recipe=""
for r in $(seq 1 "$rounds"); do
    o=$(run_ours)
    p=$(run_recipe)
    echo "round $r: ours $(calc "$o/1e6") ms, recipe $(calc "$p/1e6") ms"
    [ -z "$best_ours" ] || [ "$o" -lt "$best_ours" ] && best_ours=$o
    [ -z "$best_recipe" ] || [ "$p" -lt "$best_recipe" ] && best_recipe=$p
done
check_one_page

if [ -n "$interpreter" ]; then
    how="through dodediz-bat and a Run.bat of $n lines"
else
    how="started once per page from this script (dodediz-bat not built)"
fi
echo "pages: $n, rounds: $rounds, best of each"
echo "ours:   $(calc "$best_ours/1e6") ms total, $(calc "$best_ours/1e6/$n" 3) ms per page ($how)"
echo "recipe: $(calc "$best_recipe/1e6") ms total, $(calc "$best_recipe/1e6/$n" 3) ms per page" \
    "(openssl smime -sign | openssl smime -encrypt -des3)"
echo "ours is $(calc "$best_recipe/$best_ours")x faster"

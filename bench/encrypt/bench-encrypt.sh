#!/usr/bin/env bash
# Time to make N Buy Now pages, side by side in one run with the same
# throwaway certificates:
#   ours:   a Run.bat of N lines run by our batch interpreter, which makes
#           the pages of our tool's lines itself, on every core (or, when
#           the interpreter is not built, the tool started once per product
#           from this script);
#   recipe: the usual command-line way, per product
#           openssl smime -sign ... | openssl smime -encrypt -des3 ...
#           (it writes only the PEM text, no page around it);
#   starts: for reference, the same Run.bat starting a statically linked
#           program that does nothing (built here when a C compiler is
#           found): what a page would cost if each line started a process;
#   floor:  one RSA-2048 signature (openssl speed) times N, divided by the
#           number of cores: no way of making the pages can be faster; and
#           N divided by the signatures a second of all cores signing at
#           once (openssl speed -multi), the floor this machine really has.
# The recipe and the starts run one process or two per page, so their time
# grows with N page by page: for N above SAMPLE (default 500) they run
# SAMPLE pages and their times are scaled to N (said so in the figures).
#
#   bench/encrypt/bench-encrypt.sh [BUILD_DIR] [N] [ROUNDS]
#
# Prints the best of ROUNDS for each side: wall-clock time, and the CPU
# time of all the processes started (less sensitive to a busy machine; the
# recipe's two processes per page run side by side on two cores, so its wall
# time is below its CPU time).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
n=${2:-200}
rounds=${3:-3}
sample=${SAMPLE:-500}
[ "$sample" -gt "$n" ] && sample=$n
cores=$(nproc)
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

calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; } # EXPR [DECIMALS]

# Runs the command; prints its wall-clock and CPU milliseconds (children
# included). Its own output goes to $work/log.
measure() {
    local TIMEFORMAT='%R %U %S' times
    times=$({ time "$@" >>"$work/log" 2>&1; } 2>&1)
    awk -v t="$times" 'BEGIN { split(t, a, " "); printf "%d %d\n", a[1] * 1000, (a[2] + a[3]) * 1000 }'
}

interpreter=""
[ -x "$bin/dodediz-bat" ] && interpreter="$bin/dodediz-bat"

# The do-nothing program, linked like our tool.
nothing=""
if [ -n "$interpreter" ] && command -v cc >/dev/null \
    && printf 'int main(void) { return 0; }\n' | cc -x c -O2 -static-pie -o "$work/nothing" - 2>/dev/null; then
    nothing="$work/nothing"
fi

ours_pages() {
    local dir=$1
    if [ -n "$interpreter" ]; then
        (cd "$dir" && "$interpreter" Run.bat)
    else
        (cd "$dir" && for i in $(seq 1 "$n"); do
            "$bin/dodediz" "${keys[@]}" "${vars[i]}" "${names[i]}.htm"
        done)
    fi
}

run_ours() { # prints wall and CPU ms
    local dir=$work/ours
    fresh_folder "$dir"
    for i in $(seq 1 "$n"); do
        printf 'Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt "%s" "%s.htm"\r\n\r\n' \
            "${vars[i]}" "${names[i]}"
    done >"$dir/Run.bat"
    measure ours_pages "$dir"
    [ "$(find "$dir" -name '*.htm' | wc -l)" -eq "$n" ] || { cat "$work/log" >&2; echo "ours: pages missing" >&2; exit 1; }
}

recipe_pages() {
    local dir=$1
    (cd "$dir" && for i in $(seq 1 "$sample"); do
        openssl smime -sign -in "data-$i.txt" -signer my-pubcert.pem -inkey my-prvkey.pem \
            -outform der -nodetach -binary |
            openssl smime -encrypt -des3 -binary -outform pem paypal_cert_pem.txt >"page-$i.pem"
    done)
}

run_recipe() { # prints wall and CPU ms
    local dir=$work/recipe
    fresh_folder "$dir"
    # The data to sign, one name=value line each, made before the clock starts.
    for i in $(seq 1 "$sample"); do
        printf 'cmd=_xclick\nbusiness=seller-test-only@example.com\nitem_name=%s\nitem_number=P-%s\namount=%s.95\ncurrency_code=USD\nlc=US\ncert_id=TESTONLYCERTID\nno_shipping=1\nno_note=1\nreturn=https://example.com/thanks\ncancel_return=https://example.com/cancel\nbn=PP-BuyNowBF' \
            "${names[i]}" "$i" "$i" >"$dir/data-$i.txt"
    done
    measure recipe_pages "$dir"
    [ "$(find "$dir" -name 'page-*.pem' -size +1k | wc -l)" -eq "$sample" ] || { cat "$work/log" >&2; echo "recipe: pages missing" >&2; exit 1; }
}

run_floor() { # prints wall and CPU ms
    local dir=$work/floor
    fresh_folder "$dir"
    # The working directory is searched first, so this stands in for our tool.
    cp "$nothing" "$dir/Dodediz.exe"
    head -n $((2 * sample)) "$work/ours/Run.bat" >"$dir/Run.bat"
    measure ours_pages "$dir"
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

best() { # "WALL CPU" lines on stdin: the smallest of each
    awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 < c { c = $2 } END { print w, c }'
}

: >"$work/ours.txt"
: >"$work/recipe.txt"
: >"$work/floor.txt"
for r in $(seq 1 "$rounds"); do
    run_ours >"$work/round"
    read -r ow oc <"$work/round"
    run_recipe >"$work/round"
    read -r pw pc <"$work/round"
    line="round $r: ours $ow ms wall, $oc ms CPU; recipe $pw ms wall, $pc ms CPU"
    if [ -n "$nothing" ]; then
        run_floor >"$work/round"
        read -r fw fc <"$work/round"
        line="$line; starts $fw ms wall, $fc ms CPU"
        echo "$fw $fc" >>"$work/floor.txt"
    fi
    echo "$line"
    echo "$ow $oc" >>"$work/ours.txt"
    echo "$pw $pc" >>"$work/recipe.txt"
done
check_one_page
best <"$work/ours.txt" >"$work/round"
read -r ow oc <"$work/round"
best <"$work/recipe.txt" >"$work/round"
read -r pw pc <"$work/round"
scaled=""
if [ "$sample" -lt "$n" ]; then
    pw=$(calc "$pw * $n / $sample" 0)
    pc=$(calc "$pc * $n / $sample" 0)
    scaled=" (measured on $sample pages, scaled to $n)"
fi

# One RSA-2048 signature on one core, in milliseconds; and the signatures a
# second of all cores signing at once, which on a shared machine (cores that
# are hardware threads of the host) is less than the cores times one.
sign_ms=$(openssl speed -seconds 2 rsa2048 2>/dev/null | awk '/^rsa 2048 bits/ { printf "%.4f", $4 * 1000 }')
signs_per_s=$(openssl speed -multi "$cores" -seconds 2 rsa2048 2>/dev/null | awk '/^rsa 2048 bits/ { print $6 }')

if [ -n "$interpreter" ]; then
    how="through dodediz-bat and a Run.bat of $n lines"
else
    how="started once per page from this script (dodediz-bat not built)"
fi
echo "pages: $n, rounds: $rounds, best of each"
echo "ours:   $ow ms wall ($(calc "$ow/$n" 2) ms per page), $oc ms CPU ($(calc "$oc/$n" 2) ms per page), $how"
echo "recipe: $pw ms wall ($(calc "$pw/$n" 2) ms per page), $pc ms CPU ($(calc "$pc/$n" 2) ms per page)," \
    "openssl smime -sign | openssl smime -encrypt -des3$scaled"
if [ -n "$nothing" ]; then
    best <"$work/floor.txt" >"$work/round"
    read -r fw fc <"$work/round"
    if [ "$sample" -lt "$n" ]; then
        fw=$(calc "$fw * $n / $sample" 0)
        fc=$(calc "$fc * $n / $sample" 0)
    fi
    echo "starts: $fw ms wall ($(calc "$fw/$n" 2) ms per page), $fc ms CPU ($(calc "$fc/$n" 2) ms per page)," \
        "a do-nothing static program through the same Run.bat$scaled"
fi
echo "ours is $(calc "$pw/$ow")x faster in wall time, $(calc "$pc/$oc")x in CPU time"
if [ -n "$sign_ms" ]; then
    floor=$(calc "$sign_ms * $n / $cores" 0)
    echo "floor:  $floor ms wall: one RSA-2048 signature ($sign_ms ms, openssl speed) x $n pages / $cores cores;" \
        "ours is $(calc "$ow/$floor" 2)x the floor"
fi
if [ -n "$signs_per_s" ]; then
    floor=$(calc "$n * 1000 / $signs_per_s" 0)
    echo "        $floor ms wall: $n pages / $signs_per_s signatures a second (openssl speed -multi $cores);" \
        "ours is $(calc "$ow/$floor" 2)x that"
fi

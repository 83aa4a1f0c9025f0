#!/usr/bin/env bash
# The program in a real window under Xvfb, used with the keyboard and the
# mouse as a seller would: type the settings, add three products, save the
# job, generate the pages with the real encryption tool, check that they
# decrypt, and close the window answering Yes.
#
#   real-window.sh BIN_DIR X11_HELPER MAKE_DEMO SCREENSHOT_DIR
set -euo pipefail

bin=$1 x11=$2 make_demo=$3 shots=$4
# ./test.sh installs these: a missing one is a failure, never a pass.
for tool in Xvfb xdotool openssl; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/ensure-deps.sh installs it)" >&2; exit 1; }
done

# A display of our own.
on_failure() { [ -n "${wid:-}" ] && "$x11" grab "$wid" "$shots/real-window-failure.png" 2>/dev/null; }
source "$(dirname "$0")/own-display.sh"
export QT_QPA_PLATFORM=xcb
mkdir -p "$shots"

"$make_demo" "$work/demo" >/dev/null
cd "$work/demo"
"$bin/dodediz-gui" 2>"$work/gui.err" &
gui_pid=$!

# Waits for a visible window whose title is exactly $1; prints its id.
window() {
    timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}
wid=$(window "Dodediz GUI") || fail "the main window did not appear"

# Positions in the window, from the layout: children of the group boxes lie
# at the group's place plus its client-area inset (2, 16).
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.1; }
write() { xdotool type --delay 5 "$1"; }
key() { xdotool key --delay 20 "$@"; }
replace() { key ctrl+a; write "$1"; }

# The PayPal settings: mouse for some fields, Tab order for others.
click 216 38 && write "seller-e2e@example.com"    # PayPal Username
key shift+Tab && write "E2E-CERT-ID"               # cert_id comes before it
click 144 99 && write "IT"                         # Location
click 161 129                                      # Shipping: ticked
key Tab && write "E"                               # Currency: EUR
click 330 182 && write "https://example.com/ok"    # Return Url
click 330 213 && write "https://example.com/no"    # Cancel Url

add_product() {
    click 480 296 && replace "$1"                  # Product Name
    key Tab && replace "$2"                        # Product Id
    key Tab && replace "$3"                        # Product Amount
    click 65 436                                   # Add Product
}
add_product "Red Mug" "MUG-1" "12.50"
add_product "Cap, blue" "CAP-2" "7"
add_product "Poster 50%" "POS-3" "0.99"
sleep 0.3
"$x11" grab "$wid" "$shots/real-window.png" || fail "no screenshot"

# Save Job: a name without extension gets ".vjb".
click 397 484
window "Save file as" >/dev/null || fail "the save dialog did not appear"
write "$work/e2e-job" && key Return
for _ in $(seq 100); do [ -s "$work/e2e-job.vjb" ] && break; sleep 0.05; done
expected=$(printf '%s\r\n' "[Project Info]" "TotalItems=2" "PayPalUsername=seller-e2e@example.com" \
    "cert_id=E2E-CERT-ID" "Location=IT" "shipping=-1" "Currency=EUR" "ReturnUrl=https://example.com/ok" \
    "CancelUrl=https://example.com/no" "" "[Product 0]" "Name=Red Mug" "Id=MUG-1" "Amount=12.5" "" \
    "[Product 1]" "Name=Cap, blue" "Id=CAP-2" "Amount=7" "" "[Product 2]" "Name=Poster 50%" "Id=POS-3" \
    "Amount=0.99" | od -An -c)
[ "$(od -An -c <"$work/e2e-job.vjb")" = "$expected" ] || {
    cat -A "$work/e2e-job.vjb" >&2
    fail "the saved job is not what was typed"
}

# Generate Buy Now Buttons with the real tool, then "All Done !".
click 100 484
box=$(window "dodediz-gui") || fail "no message after generating"
sleep 0.2
"$x11" grab "$box" "$shots/real-window-all-done.png" || true
xdotool windowfocus "$box" && key Return

# Every page decrypts with the stand-in PayPal key and carries its product.
check_page() {
    local page=$1 name=$2 amount=$3
    [ -s "$page" ] || fail "no page $page"
    sed -n '/BEGIN PKCS7/,/END PKCS7/p' "$page" | sed 's/.*value="//; s/">.*$//' >"$work/page.pem"
    openssl smime -decrypt -inform PEM -in "$work/page.pem" -recip paypal_cert_pem.txt \
        -inkey test-only/paypal_prvkey.pem -out "$work/signed.der" || fail "$page does not decrypt"
    openssl smime -verify -inform DER -in "$work/signed.der" -binary -noverify \
        -signer "$work/signer.pem" -out "$work/data.txt" 2>/dev/null || fail "$page: bad signature"
    cmp -s "$work/signer.pem" <(openssl x509 -in my-pubcert.pem) || fail "$page: not signed by the seller"
    grep -qx "item_name=$name" "$work/data.txt" || fail "$page: item_name"
    grep -qx "amount=$amount" "$work/data.txt" || fail "$page: amount"
    grep -qx "business=seller-e2e@example.com" "$work/data.txt" || fail "$page: business"
    grep -qx "currency_code=EUR" "$work/data.txt" || fail "$page: currency"
    ! grep -q "'" "$page" || fail "$page still holds an apostrophe"
}
check_page "Red Mug.htm" "Red Mug" "12.5"
check_page "Cap, blue.htm" "Cap, blue" "7"
check_page "Poster 50%.htm" "Poster 50%" "0.99"

# A long run shows how far it has come in the caption, and the caption is
# put back at its end. A stand-in tool of the seller's own, found first in
# the working folder, takes its time over each page.
printf '#!/bin/sh\nsleep 0.5\nfor last; do :; done\nprintf page > "$last"\n' > Dodediz.exe
chmod 755 Dodediz.exe
click 100 484
captions=""
for _ in $(seq 200); do
    name=$(xdotool getwindowname "$wid" 2>/dev/null || true)
    case $captions in *"|$name|"*) ;; *) captions="$captions|$name|" ;; esac
    xdotool search --onlyvisible --name '^dodediz-gui$' >/dev/null 2>&1 && break
    sleep 0.05
done
box=$(window "dodediz-gui") || fail "no message after the long run"
xdotool windowfocus "$box" && key Return
case $captions in *"|Dodediz GUI - "[0-9]" of 3 pages|"*) ;; *) fail "no progress in the caption: $captions" ;; esac
[ "$(xdotool getwindowname "$wid")" = "Dodediz GUI" ] || fail "the caption was not put back"
rm Dodediz.exe

# A key that does not belong to the certificate: the error box names the
# missing page and then what the tool said about it.
cp my-prvkey.pem "$work/key.pem"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out my-prvkey.pem 2>/dev/null
chmod 600 my-prvkey.pem
click 100 484
box=$(window "dodediz-gui") || fail "no error box for a mismatched key"
sleep 0.2
"$x11" grab "$box" "$shots/real-window-tool-error.png" || true
xdotool windowfocus "$box" && key Return
grep -q "does not match the certificate" Run.log || fail "Run.log does not hold the tool's line"
cp "$work/key.pem" my-prvkey.pem

# Closing asks the question; Yes (the default button) ends the program.
close_window() {
    kill -0 "$gui_pid" 2>/dev/null || fail "the program ended before it was closed"
    "$x11" close "$wid" || fail "cannot ask the window to close"
    question=$(window "Exit") || fail "no closing question"
    xdotool windowfocus "$question" && key Return
    code=0
    timeout 20 tail --pid="$gui_pid" -f /dev/null || fail "the program did not end"
    wait "$gui_pid" || code=$?
    gui_pid=""
    [ "$code" -eq 0 ] || fail "exit code $code"
}
close_window

# A job named on the command line, as a file manager starts the program
# from a session's folder: the job is loaded, and its folder, where the key
# is, is the working folder even with --start-in-home.
cp "$work/e2e-job.vjb" opened.vjb
rm -f Run.bat ./*.htm
(cd / && HOME=$work exec "$bin/dodediz-gui" --start-in-home "$work/demo/opened.vjb") 2>"$work/gui.err" &
gui_pid=$!
wid=$(window "Dodediz GUI") || fail "the window did not appear for a job file"
click 100 484
box=$(window "dodediz-gui") || fail "no message after generating the opened job"
xdotool windowfocus "$box" && key Return
[ ! -e "$work/Run.bat" ] || fail "the opened job ran in the home folder"
check_page "Red Mug.htm" "Red Mug" "12.5"
check_page "Poster 50%.htm" "Poster 50%" "0.99"
close_window
echo "PASS: typed, saved, generated, decrypted, showed progress and the tool's error, closed with exit code 0;" \
    "a job named on the command line generated in its folder"

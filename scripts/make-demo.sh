#!/usr/bin/env bash
# Prepares a demo working folder for trying the program without a PayPal
# account: throwaway TEST-ONLY certificates under the three names the batch
# lines use, and a sample job.
#
#   scripts/make-demo.sh DIR
#
# DIR/my-pubcert.pem       seller certificate (self-signed, test only)
# DIR/my-prvkey.pem        seller private key (test only)
# DIR/paypal_cert_pem.txt  stand-in for PayPal's certificate (test only)
# DIR/test-only/paypal_prvkey.pem
#                          the stand-in's private key, kept aside so the
#                          pages can be decrypted to check them
# DIR/sample.vjb           a sample job of three products
#
# Files that exist are kept, so pages made earlier still decrypt and a
# real key is never overwritten; a key without its certificate (or the
# reverse) stops the script. Nothing here can take a real payment: PayPal
# knows none of these certificates.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
dir=$1
mkdir -p "$dir/test-only"
cd "$dir"
umask 077

# Makes a 2048-bit RSA key and a self-signed certificate valid for 10 years.
make_pair() {
    local key=$1 cert=$2 subject=$3
    if [ -e "$key" ] || [ -e "$cert" ]; then
        [ -s "$key" ] && [ -s "$cert" ] && return 0
        echo "$(pwd): only one of $key and $cert exists; not touching them" >&2
        exit 1
    fi
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
        -keyout "$key" -out "$cert" -subj "$subject" 2>/dev/null
    chmod 644 "$cert"
}

make_pair my-prvkey.pem my-pubcert.pem "/O=Dodediz demo - TEST ONLY/CN=Demo seller - TEST ONLY, not for real payments"
make_pair test-only/paypal_prvkey.pem paypal_cert_pem.txt \
    "/O=Dodediz demo - TEST ONLY/CN=Stand-in PayPal certificate - TEST ONLY, not PayPal"

cat >test-only/README.txt <<'TEXT'
Everything in this folder's parent was made by scripts/make-demo.sh for
trying the program. The certificates are TEST ONLY: PayPal does not know
them, so the pages made with them cannot take a payment.

paypal_prvkey.pem is the private key of the stand-in "PayPal" certificate.
With it a page can be checked, from this folder:

  sed -n '/BEGIN PKCS7/,/END PKCS7/p' "../PAGE.htm" | sed 's/.*value="//; s/">$//' > page.pem
  openssl smime -decrypt -inform PEM -in page.pem \
      -recip ../paypal_cert_pem.txt -inkey paypal_prvkey.pem -out signed.der
  openssl smime -verify -inform DER -in signed.der -noverify
TEXT
chmod 644 test-only/README.txt

# The sample job in the job file's own layout: CR LF line ends, one empty
# line between sections, none after the last.
if [ ! -e sample.vjb ]; then
    {
        printf '[Project Info]\r\n'
        printf 'TotalItems=2\r\n'
        printf 'PayPalUsername=seller-test-only@example.com\r\n'
        printf 'cert_id=TESTONLYCERTID\r\n'
        printf 'Location=US\r\n'
        printf 'shipping=-1\r\n'
        printf 'Currency=USD\r\n'
        printf 'ReturnUrl=https://example.com/thanks\r\n'
        printf 'CancelUrl=https://example.com/cancel\r\n'
        printf '\r\n'
        printf '[Product 0]\r\n'
        printf 'Name=T-shirt, red\r\n'
        printf 'Id=TS-RED-M\r\n'
        printf 'Amount=19.95\r\n'
        printf '\r\n'
        printf '[Product 1]\r\n'
        printf 'Name=Caf\xc3\xa9 cr\xc3\xa8me mug\r\n'
        printf 'Id=MUG-01\r\n'
        printf 'Amount=8.5\r\n'
        printf '\r\n'
        printf '[Product 2]\r\n'
        printf 'Name=Poster 50%% off\r\n'
        printf 'Id=POSTER-7\r\n'
        printf 'Amount=12\r\n'
    } >sample.vjb
    chmod 644 sample.vjb
fi

echo "Demo folder ready: $(pwd)"
echo "In the window: Load Job, choose sample.vjb, then Generate Buy Now Buttons."

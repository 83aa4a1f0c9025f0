# Shared by the Payment Links benchmarks: a stand-in PayPal REST API of its
# own for each measurement, and a job of many products. Sourced; expects
# $work (a temporary folder), $here (bench/links) and $delay (ms a call).

# A stand-in of its own, its first line {"port": N, "ca": PATH}; it ends
# when its standard input closes.
start_standin() { # NAME
    mkfifo "$work/$1.in"
    python3 "$here/../../tests/support/standin_paypal_api.py" "$work/$1" \
        --client-id bench-client --client-secret bench-secret <"$work/$1.in" >"$work/$1.out" &
    exec {keep}>"$work/$1.in"
    for _ in $(seq 100); do [ -s "$work/$1.out" ] && break; sleep 0.1; done
    port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$work/$1.out")
    ca="$work/$1/ca.pem"
    python3 - "$port" "$ca" "$delay" <<'PY'
import json, ssl, sys, urllib.request
port, ca, delay = sys.argv[1], sys.argv[2], int(sys.argv[3])
context = ssl.create_default_context(cafile=ca)
request = urllib.request.Request(f"https://127.0.0.1:{port}/__control", data=json.dumps({"delay_ms": delay}).encode())
urllib.request.urlopen(request, context=context).read()
PY
}

# JOB_FILE PRODUCTS: a job of that many products, as the window saves it.
write_job() {
    local file=$1 products=$2 i
    {
        printf '[Project Info]\r\nTotalItems=%d\r\nPayPalUsername=bench@example.com\r\ncert_id=X\r\n' $((products - 1))
        printf 'Location=US\r\nshipping=0\r\nCurrency=USD\r\nReturnUrl=https://example.com/ok\r\nCancelUrl=https://example.com/no\r\n'
        for i in $(seq 0 $((products - 1))); do
            printf '\r\n[Product %d]\r\nName=Product %d\r\nId=SKU-%d\r\nAmount=%d.%02d\r\n' "$i" "$i" "$i" \
                $((5 + i % 50)) $((i % 100))
        done
    } >"$file"
}

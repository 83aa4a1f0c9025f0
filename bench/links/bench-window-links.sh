#!/usr/bin/env bash
# The window's Payment Links beside dodediz-job links, on the same job of
# PRODUCTS products against a stand-in PayPal answering each call after
# DELAY_MS, each a first sync into an empty account of its own stand-in,
# ROUNDS times, in turns: the wall times and their ratio, and the CPU of
# each (for the window, its own thread's apart from the whole process's),
# as a share of one core over the sync's wall time.
#
#   bench/links/bench-window-links.sh BUILD_DIR [PRODUCTS] [DELAY_MS] [ROUNDS]
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR [PRODUCTS] [DELAY_MS] [ROUNDS]}" && pwd)
products=${2:-1000}
delay=${3:-50}
rounds=${4:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
source "$here/standin.sh"
write_job "$work/shop.vjb" "$products"

environment() {
    echo DODEDIZ_PAYPAL_API_URL="https://127.0.0.1:$port" SSL_CERT_FILE="$ca" \
        DODEDIZ_PAYPAL_CLIENT_ID=bench-client DODEDIZ_PAYPAL_CLIENT_SECRET=bench-secret
}

# dodediz-job links: "WALL CPU" in seconds, the CPU of the process.
command_line() { # FOLDER
    mkdir -p "$1"
    local TIMEFORMAT='%R %U %S'
    { time env $(environment) "$build/bin/dodediz-job" links "$work/shop.vjb" --folder "$1" \
        >"$1/out" 2>"$1/err" || { cat "$1/err" >&2; exit 1; }; } 2>"$1/time"
    grep -q "^made $products, " "$1/out" || { echo "links: $(cat "$1/out")" >&2; exit 1; }
    awk '{ printf "%s %.4f\n", $1, $2 + $3 }' "$1/time"
}

# The window: "WALL WINDOW_THREAD_CPU PROCESS_CPU".
window() { # FOLDER
    mkdir -p "$1"
    (cd "$1" && env $(environment) "$build/bench/window-links" "$work/shop.vjb") >"$1/out" 2>"$1/err" ||
        { cat "$1/err" >&2; exit 1; }
    grep -q " made $products, " "$1/out" || { echo "window: $(cat "$1/out")" >&2; exit 1; }
    cut -d' ' -f1-3 "$1/out"
}

results=()
for round in $(seq "$rounds"); do
    for which in $([ $((round % 2)) -eq 1 ] && echo "command_line window" || echo "window command_line"); do
        start_standin "$which-$round"
        results+=("$which $($which "$work/$which-$round")")
    done
done

printf '%s\n' "${results[@]}" | awk -v products="$products" -v delay="$delay" '
    $1 == "command_line" { n1++; wall1 += $2; cpu1 += $3 }
    $1 == "window" { n2++; wall2 += $2; thread2 += $3; cpu2 += $4 }
    END {
        printf "%d products, each call answered after %d ms, %d rounds each (mean):\n", products, delay, n1
        printf "  dodediz-job links:  %6.3f s, CPU %5.2f%% of a core\n", wall1 / n1, 100 * cpu1 / wall1
        printf "  the window:         %6.3f s, CPU %5.2f%% of a core (its event loop %5.2f%%)\n",
            wall2 / n2, 100 * cpu2 / wall2, 100 * thread2 / wall2
        printf "  window / links:     %6.3f\n", (wall2 / n2) / (wall1 / n1)
    }'

#!/usr/bin/env bash
# Generate Buy Now Buttons from the real window (offscreen) for N products,
# with the real batch interpreter and tool in a demo folder: from the click
# to "All Done !", pages rewritten included.
#
#   bench/window-generate.sh [BUILD_DIR] [N] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
n=${2:-10000}
rounds=${3:-3}
[ -n "${DODEDIZ_BENCH_NO_BUILD:-}" ] || cmake --build "$build" --target window-generate dodediz-bat dodediz -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/scripts/make-demo.sh" "$work/demo" >/dev/null
for _ in $(seq "$rounds"); do
    # Each round starts from a folder without pages, as a first run would.
    find "$work/demo" -maxdepth 1 -name '*.htm' -delete
    "$build/bench/window-generate" "$build/bin/dodediz-bat" "$work/demo" "$n"
done

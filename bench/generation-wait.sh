#!/usr/bin/env bash
# The window's CPU use while a batch runs, and how soon it notices the end.
# Goals: under 2% of one core during a 3-second batch, end noticed within
# 50 ms.
#
#   bench/generation-wait.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-3}
runs=${3:-3}
[ -n "${DODEDIZ_BENCH_NO_BUILD:-}" ] || cmake --build "$build" --target generation-wait dodediz-bat -j"$(nproc)" >/dev/null

echo "offscreen:"
for _ in $(seq "$runs"); do
    QT_QPA_PLATFORM=offscreen "$build/bench/generation-wait" "$build/bin/dodediz-bat" "$seconds"
done
if command -v xvfb-run >/dev/null; then
    echo "Xvfb (xcb):"
    for _ in $(seq "$runs"); do
        xvfb-run -a env QT_QPA_PLATFORM=xcb "$build/bench/generation-wait" "$build/bin/dodediz-bat" "$seconds"
    done
fi

#!/usr/bin/env bash
# Start-up time of the window (process start to the first paint of the main
# window) and the resident memory of the idle window, offscreen and under
# Xvfb. Needs a build with the GUI tests: BUILD=build-gui bench/gui-startup.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
runs=${RUNS:-10}
probe="$build/tests/dodediz-gui-probe"
program="$build/bin/dodediz-gui"
[ -x "$probe" ] && [ -x "$program" ] || { echo "build $probe and $program first" >&2; exit 1; }

# One start of the probe (the program's own start-up): milliseconds to first
# paint and the idle VmRSS in kB, on one line.
one_start() {
    local start out paint rss
    start=$(date +%s%N)
    out=$("$probe" first-paint)
    paint=$(sed -n 's/^FIRST-PAINT-NS //p' <<<"$out")
    rss=$(sed -n 's/^IDLE-VmRSS: \([0-9]*\) kB/\1/p' <<<"$out")
    echo "$(( (paint - start) / 1000 )) $rss"
}

# Median and range of the first column, last memory figure.
summarise() {
    sort -n | awk '{ t[NR] = $1 / 1000; r = $2 } END {
        printf "first paint: median %.1f ms (min %.1f, max %.1f, %d starts); idle RSS %d kB\n",
            t[int((NR + 1) / 2)], t[1], t[NR], NR, r }'
}

measure() {
    for _ in $(seq "$runs"); do one_start; done | summarise
}

# The real program, idle for two seconds after its window appeared.
real_rss() {
    "$program" &
    local pid=$!
    sleep 3
    local rss
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "dodediz-gui idle RSS: $rss kB"
}

echo "== offscreen"
QT_QPA_PLATFORM=offscreen measure
QT_QPA_PLATFORM=offscreen real_rss
if command -v xvfb-run >/dev/null; then
    echo "== Xvfb (xcb)"
    xvfb-run -a -s "-screen 0 1280x1024x24" env -u QT_QPA_PLATFORM RUNS="$runs" BUILD="$build" \
        bash -c "source /dev/stdin" <<EOS
$(declare -f one_start summarise measure real_rss)
probe="$probe"; program="$program"; runs="$runs"
measure
real_rss
EOS
fi

#!/usr/bin/env bash
# Time for the batch interpreter to go through N lines naming a program
# that is nowhere (each one looked up in the working directory, the
# interpreter's folder and every PATH folder, and reported), side by side
# with a batch of N blank lines: reading and splitting the batch alone.
#
#   bench/batch/bench-lookup.sh [BUILD_DIR] [N] [ROUNDS]
#
# Prints the best of ROUNDS: wall-clock and CPU milliseconds, and the
# time per line.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
n=${2:-100000}
rounds=${3:-3}
interpreter=$build/bin/dodediz-bat
[ -x "$interpreter" ] || { echo "no $interpreter: build the target dodediz-bat first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/missing" "$work/empty"
awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "Missing.exe arg %d\r\n\r\n", i }' >"$work/missing/Run.bat"
awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "\r\n\r\n" }' >"$work/empty/Run.bat"

measure() { # DIR: prints wall and CPU ms of one run
    local TIMEFORMAT='%R %U %S' times
    times=$({ time (cd "$1" && "$interpreter" Run.bat >/dev/null 2>"$work/err" || true); } 2>&1)
    awk -v t="$times" 'BEGIN { split(t, a, " "); printf "%d %d\n", a[1] * 1000, (a[2] + a[3]) * 1000 }'
}

best() { awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 < c { c = $2 } END { print w, c }'; }

: >"$work/missing.txt"
: >"$work/empty.txt"
for r in $(seq 1 "$rounds"); do
    measure "$work/missing" | tee -a "$work/missing.txt" >/dev/null
    [ "$(grep -c 'command not found' "$work/err")" -eq "$n" ] || { echo "missing: wrong messages" >&2; exit 1; }
    measure "$work/empty" >>"$work/empty.txt"
done
read -r mw mc < <(best <"$work/missing.txt")
read -r ew ec < <(best <"$work/empty.txt")
folders=$(( $(tr ':' '\n' <<<"$PATH" | grep -c .) + 2 ))
echo "lines: $n, rounds: $rounds, best of each; $folders folders searched per line (PATH has $((folders - 2)))"
echo "missing program: $mw ms wall ($(awk "BEGIN { printf \"%.1f\", $mw * 1000 / $n }") us per line), $mc ms CPU"
echo "blank lines:     $ew ms wall, $ec ms CPU (reading the batch, no lookup)"

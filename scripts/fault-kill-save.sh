#!/usr/bin/env bash
# Kills a job save at random moments and checks that the job file is always
# either its old content or the new one, byte for byte.
#
#   scripts/fault-kill-save.sh [TRIALS [PRODUCTS [PROGRAM]]]
#
# TRIALS (default 200) saves of a PRODUCTS-product job (default 5000) over
# the file of another job of as many products, each killed with SIGKILL
# after a random delay between the start of the save and its usual end. PROGRAM is the fault_save_job program (default
# build/tests/fault_save_job). The folder is on the disk the temporary
# folder is on (TMPDIR). Exits non-zero when any file is neither.
set -euo pipefail

trials=${1:-200}
products=${2:-5000}
program=${3:-$(dirname "$0")/../build/tests/fault_save_job}
if [ ! -x "$program" ]; then
    echo "no program $program: build the target fault_save_job first" >&2
    exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/dodediz-fault-XXXXXX")
trap 'rm -rf "$dir"' EXIT
job="$dir/job.vjb"
fifo="$dir/progress"
mkfifo "$fifo"
# Held open for reading and writing, so the program never blocks on it nor
# dies writing to it after the script has read its first line.
exec 3<>"$fifo"
# Nothing is ever written here: reading it with a time-out is a sleep
# without starting a process.
mkfifo "$dir/never"
exec 4<>"$dir/never"

# The two contents every outcome must match.
"$program" "$dir/old.vjb" "$products" old >/dev/null
"$program" "$dir/new.vjb" "$products" new >"$dir/timing"
cmp -s "$dir/old.vjb" "$dir/new.vjb" && { echo "old and new jobs are alike" >&2; exit 2; }

# The length of a save over the old file, in microseconds: the shortest of
# three, so that most kills land inside the save.
shortest=
for _ in 1 2 3; do
    cp "$dir/old.vjb" "$job"
    took=$("$program" "$job" "$products" new | awk '/^saved/ { print $2 }')
    [ -z "$shortest" ] || [ "$took" -lt "$shortest" ] && shortest=$took
    cmp -s "$job" "$dir/new.vjb" || { echo "a full save did not write the new job" >&2; exit 2; }
done
window=$((shortest > 0 ? shortest : 1))

old=0 new=0 other=0 finished=0 leftovers=0
for ((trial = 1; trial <= trials; trial++)); do
    cp "$dir/old.vjb" "$job"
    "$program" "$job" "$products" new >"$fifo" &
    pid=$!
    # Wait for the job to be built, then strike somewhere in the save. A
    # line left from an earlier trial is skipped.
    while read -r line <&3 && [ "$line" != saving ]; do :; done
    delay=$(((RANDOM * 32768 + RANDOM) % window))
    read -r -t "$(printf '0.%06d' "$delay")" _ <&4 || true
    if kill -KILL "$pid" 2>/dev/null; then :; else finished=$((finished + 1)); fi
    wait "$pid" 2>/dev/null || true

    if cmp -s "$job" "$dir/old.vjb"; then
        old=$((old + 1))
    elif cmp -s "$job" "$dir/new.vjb"; then
        new=$((new + 1))
    else
        other=$((other + 1))
        cp "$job" "$dir/../dodediz-fault-other-$trial.vjb" 2>/dev/null || true
        echo "trial $trial: the job file is neither the old nor the new job (kept as dodediz-fault-other-$trial.vjb)" >&2
    fi
    # A killed save can leave its temporary file behind; it never takes the
    # job file's name.
    for tmp in "$dir"/.job.vjb.*.tmp; do
        [ -e "$tmp" ] || continue
        leftovers=$((leftovers + 1))
        rm -f "$tmp"
    done
done

echo "kill-save: $trials trials on $products products (save about $((shortest / 1000)) ms): old $old, new $new, other $other; ended before the kill $finished; temporary files left by killed saves $leftovers"
[ "$other" -eq 0 ]

#!/usr/bin/env bash
# Runs each fuzzer for the given number of seconds and merges the inputs
# that reach new code into its corpus under fuzz/corpus/.
#
#   fuzz/run-fuzzers.sh SECONDS [FUZZER...]
#
# Environment: BUILD (default build-fuzz) is the clang build folder, made
# when missing; PARALLEL (default 1) fuzzers run at once; MINIMISE=1 rewrites
# each corpus as the smallest set of inputs that keeps its coverage instead
# of only adding to it: by code edges reached (named inputs, the seeds and
# findings, always stay). Inputs that fail are kept in BUILD/fuzz/artifacts,
# the logs in BUILD/fuzz/logs. Exits non-zero when any fuzzer found a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [FUZZER...]" >&2
    exit 2
fi
seconds=$1
shift
build=${BUILD:-build-fuzz}
parallel=${PARALLEL:-1}
all=(ini_file_fuzzer job_load_fuzzer product_sheet_fuzzer amount_text_fuzzer batch_line_fuzzer button_variables_fuzzer
    payment_links_file_fuzzer paypal_answer_fuzzer)
if [ $# -gt 0 ]; then fuzzers=("$@"); else fuzzers=("${all[@]}"); fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    CXX=${CXX:-clang++} cmake -S . -B "$build" -DDODEDIZ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target dodediz_fuzzers -j"$(nproc)" >/dev/null

logs="$build/fuzz/logs"
artifacts="$build/fuzz/artifacts"
mkdir -p "$logs" "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Leaks of third-party libraries are known by tests/lsan.supp; ours never.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

# One fuzzer: a copy of its corpus to grow, the run, then the merge back.
run_one() {
    local name=$1
    local bin="$build/fuzz/$name"
    local corpus="fuzz/corpus/$name"
    local grown="$work/$name"
    mkdir -p "$corpus" "$grown"
    cp -r "$corpus/." "$grown/"
    local before
    before=$(find "$corpus" -type f | wc -l)

    local status=0
    "$bin" "$grown" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name-" >"$logs/$name.log" 2>&1 || status=$?

    if [ "${MINIMISE:-0}" = 1 ]; then
        local fresh="$work/$name.min"
        mkdir -p "$fresh"
        # By code edges alone, not by how often each ran: a few hundred
        # inputs at most.
        "$bin" -merge=1 -use_counters=0 "$fresh" "$corpus" "$grown" >>"$logs/$name.log" 2>&1
        # Inputs with a name (the seeds and the findings) always stay; the
        # ones libFuzzer named by their hash only when they add coverage.
        find "$corpus" -type f -regextype egrep -regex '.*/[0-9a-f]{40}' -delete
        cp -n "$fresh"/* "$corpus"/ 2>/dev/null || true
    else
        "$bin" -merge=1 "$corpus" "$grown" >>"$logs/$name.log" 2>&1
    fi

    local runs after
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$logs/$name.log" | tail -1 | grep -o '[0-9]*$' || echo "?")
    after=$(find "$corpus" -type f | wc -l)
    if [ "$status" -eq 0 ]; then
        printf '%-26s %12s executions  corpus %4d -> %4d  no failure\n' "$name" "$runs" "$before" "$after"
    else
        printf '%-26s %12s executions  corpus %4d -> %4d  FAILED (exit %d): see %s\n' \
            "$name" "$runs" "$before" "$after" "$status" "$logs/$name.log"
    fi
    return "$status"
}

failed=0
running=0
for name in "${fuzzers[@]}"; do
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-deps.sh
dodediz_ensure_deps

jobs=$(nproc)

echo "== Build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

echo "== Tests"
ctest --test-dir build --output-on-failure -j"$jobs"

# The unit and window tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: any report fails its test. Benchmarks are not
# built here. Leaks inside third-party libraries (fontconfig, libdbus) are
# suppressed by tests/lsan.supp; none of ours is.
echo "== Sanitizer build (build-asan/)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDODEDIZ_SANITIZE=ON -DDODEDIZ_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

echo "== Tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

# The batch interpreter runs our tool's lines on several threads: its tests,
# and the tests that run it, again under ThreadSanitizer (only what they
# need is built). Any report fails the test, in the test process or in the
# interpreter it starts.
echo "== ThreadSanitizer build of the interpreter (build-tsan/)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDODEDIZ_TSAN=ON -DDODEDIZ_BUILD_GUI=OFF \
    -DDODEDIZ_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --target batch_tests encrypt_tests dodediz dodediz-bat -j"$jobs"

echo "== Interpreter tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:exitcode=66 \
    ctest --test-dir build-tsan -R '^(BatchLine|BatchRun|ProgramLookup|Progress|LineOrder|InProcessBatch)\.' \
    --output-on-failure -j"$jobs"

# The fuzzers (clang, libFuzzer), each run once over its corpus as a quick
# regression test; fuzz/run-fuzzers.sh SECONDS fuzzes for real.
echo "== Fuzzing build (build-fuzz/)"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDODEDIZ_FUZZ=ON >/dev/null
cmake --build build-fuzz --target dodediz_fuzzers -j"$jobs"

echo "== Corpus replays"
ctest --test-dir build-fuzz --output-on-failure -j"$jobs"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero on
# any failure.
#
#   ./test.sh           everything, as CI runs it
#   ./test.sh --quick   the format check, the plain build and its tests
#
# The builds' flags are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")"
quick=false
case "${1:-}" in
    --quick) quick=true ;;
    "") ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
source scripts/ensure-deps.sh
dodediz_ensure_deps

jobs=$(nproc)
phase_start=$SECONDS
phase() { # NAME: ends the phase before, with its time, and starts this one
    [ -n "${phase_name:-}" ] && echo "   (${phase_name}: $((SECONDS - phase_start)) s)"
    phase_name=$1
    phase_start=$SECONDS
    echo "== $1"
}

# The sources keep to .clang-format.
phase "Format check"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# The checks of .clang-tidy over src/, tools/ and tests/: any finding fails.
if ! $quick; then
    phase "Static analysis (build-tidy/, configured only)"
    scripts/run-clang-tidy.sh build-tidy "$jobs"
fi

phase "Build (build/)"
cmake --preset plain >/dev/null
cmake --build build -j"$jobs"

phase "Tests"
ctest --test-dir build --output-on-failure -j"$jobs"
if $quick; then
    phase "Done"
    exit 0
fi

# The Windows programs and their installer, cross-built with MinGW-w64
# against Qt, OpenSSL, libcsv and libcurl built once from Debian's source
# packages (kept in ~/.cache/dodediz/windows), then installed and run under
# Wine: the shell and cmd.exe run Run.bat, as on a seller's Windows.
phase "Windows build and installer (build-windows/)"
scripts/build-windows.sh

phase "Windows tests under Wine"
tests/windows/wine-session.sh \
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-windows --output-on-failure --timeout 300 -j"$jobs"
tests/windows/windows-tests.sh build build-windows

# The unit and window tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: any report fails its test. Benchmarks are not
# built here. Leaks inside third-party libraries (fontconfig, libdbus) are
# suppressed by tests/lsan.supp; none of ours is.
phase "Sanitizer build (build-asan/)"
cmake --preset asan >/dev/null
cmake --build build-asan -j"$jobs"

phase "Tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

# The batch interpreter runs our tool's lines on several threads: its tests,
# and the tests that run it, again under ThreadSanitizer (only what they
# need is built). Any report fails the test, in the test process or in the
# interpreter it starts.
phase "ThreadSanitizer build of the interpreter (build-tsan/)"
cmake --preset tsan >/dev/null
cmake --build build-tsan --target batch_tests in_process_tests differential_batch dodediz dodediz-bat -j"$jobs"

phase "Interpreter tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:exitcode=66 \
    ctest --test-dir build-tsan -R '^(BatchLine|BatchRun|ProgramLookup|Progress|LineOrder|InProcessBatch)\.' \
    --output-on-failure -j"$jobs"

# The fuzzers (clang, libFuzzer), each run once over its corpus as a quick
# regression test; fuzz/run-fuzzers.sh SECONDS fuzzes for real.
phase "Fuzzing build (build-fuzz/)"
cmake --preset fuzz >/dev/null
cmake --build build-fuzz --target dodediz_fuzzers -j"$jobs"

phase "Corpus replays"
ctest --test-dir build-fuzz --output-on-failure -j"$jobs"
phase "Done"

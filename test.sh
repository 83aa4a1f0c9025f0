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

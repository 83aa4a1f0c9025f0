#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
start_dir=$PWD
cd "$(dirname "$0")"
source scripts/ensure-deps.sh
dodediz_ensure_deps

cmake --preset plain >/dev/null
cmake --build build -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: set DISPLAY, or start it as: xvfb-run ./run.sh" >&2
    exit 1
fi

# No argument: a demo folder with throwaway test-only certificates and a
# sample job. One argument: the seller's own working folder.
root=$PWD
if [ $# -eq 0 ]; then
    scripts/make-demo.sh demo
    folder=$root/demo
else
    folder=$1
    case $folder in /*) ;; *) folder=$start_dir/$folder ;; esac
fi
cd "$folder"
exec "$root/build/bin/dodediz-gui"

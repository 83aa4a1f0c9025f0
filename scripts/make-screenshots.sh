#!/usr/bin/env bash
# Makes pictures of the main window (empty and with products), the About
# window, the error box and the closing question, offscreen, to look at.
#
#   scripts/make-screenshots.sh [BUILD_DIR [FOLDER]]
#
# BUILD_DIR (default build) is a configured build with the window; the
# program is built there first. The pictures go to FOLDER (default
# BUILD_DIR/screenshots). Exits non-zero when a picture cannot be made.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
folder=${2:-$build/screenshots}
cmake --build "$build" --target dodediz-screenshots -j"$(nproc)" >/dev/null
QT_QPA_PLATFORM=offscreen DODEDIZ_BIN_DIR="$build/bin" "$build/tests/dodediz-screenshots" "$folder"
echo "pictures in $folder:"
ls -1 "$folder"/*.png

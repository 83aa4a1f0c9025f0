#!/usr/bin/env bash
# Draws the program's icon at the sizes desktops ask for, from the one
# picture data/icons/dodediz.svg (drawn to match the 32x32 window icon,
# src/ui/icon32.png). Run it after changing the picture and commit the PNGs.
#
#   scripts/make-icons.sh
set -euo pipefail

cd "$(dirname "$0")/../data/icons"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing (apt install librsvg2-bin)" >&2; exit 1; }
for size in 48 64 128 256; do
    mkdir -p "${size}x${size}"
    rsvg-convert --width "$size" --height "$size" dodediz.svg --output "${size}x${size}/dodediz.png"
done

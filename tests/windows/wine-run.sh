#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, for CTest (the
# cross-compiling emulator).
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
exec wine "$@"

#!/usr/bin/env bash
# Runs a command (CTest over the Windows build) inside one Wine session:
# the server and Wine's own services start once before it, their output
# away from the tests', and end after it. Tests started side by side then
# never meet a server that is starting or ending, where one of them would
# fail at once without a word.
#
#   tests/windows/wine-session.sh COMMAND...
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
wineserver -p
trap 'wineserver -k' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
"$@"

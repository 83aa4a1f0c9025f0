#!/usr/bin/env bash
# The real window as a screen reader sees it: the program in Xvfb with its
# accessibility bridge on, in a D-Bus session of its own, and a reader's
# script (screen-reader.py) that finds every field by its name, fills the
# settings and a product, presses Add Product, chooses the line, saves the
# job through the file dialog, presses Generate Buy Now Buttons
# through their actions, and answers the message box the same way.
#
# The window's class is checked too: it must be the menu entry's
# StartupWMClass, so that a window started from a terminal groups with its
# launcher.
#
#   screen-reader.sh BIN_DIR MAKE_DEMO DESKTOP_ENTRY
set -euo pipefail

bin=$1 make_demo=$2 entry=$3
here=$(cd "$(dirname "$0")" && pwd)
# The system's Python: the accessibility bindings are Debian's.
python=/usr/bin/python3
# ./test.sh installs these: a missing one is a failure, never a pass.
for tool in Xvfb xdotool dbus-run-session "$python"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/ensure-deps.sh installs it)" >&2; exit 1; }
done
"$python" -c 'import pyatspi' 2>/dev/null \
    || { echo "FAIL: python3-pyatspi is not installed (scripts/ensure-deps.sh installs it)" >&2; exit 1; }
[ -x /usr/libexec/at-spi-bus-launcher ] \
    || { echo "FAIL: at-spi2-core is not installed (scripts/ensure-deps.sh installs it)" >&2; exit 1; }

# Everything below runs inside a D-Bus session of its own, which starts the
# accessibility bus when the first program asks for it and ends with it.
if [ -z "${DODEDIZ_READER_SESSION:-}" ]; then
    export DODEDIZ_READER_SESSION=1
    exec dbus-run-session -- "$0" "$@"
fi

source "$here/own-display.sh"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

"$make_demo" "$work/demo" >/dev/null
cd "$work/demo"
"$bin/dodediz-gui" 2>"$work/gui.err" &
gui_pid=$!

class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$class" ] || fail "the menu entry names no StartupWMClass"
timeout 20 xdotool search --sync --onlyvisible --class "^$class\$" >/dev/null \
    || fail "no window of class $class"

timeout 90 "$python" "$here/screen-reader.py" "$work/demo" || fail "the reader's script failed"
kill -0 "$gui_pid" 2>/dev/null || fail "the program ended on its own"
echo "PASS: every field found by its name, a product added and its page generated through the accessibility bridge"

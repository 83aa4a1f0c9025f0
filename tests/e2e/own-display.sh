# Sourced by the real-window tests: a working folder and an Xvfb display of
# their own, both gone on exit with the program they started (gui_pid), and
# `fail`, which tells what went wrong with the program's error output (and
# runs the test's own `on_failure` first when it has one).
# Sets work, xvfb_pid, gui_pid and DISPLAY.

work=$(mktemp -d)
xvfb_pid="" gui_pid=""
cleanup() {
    [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/gui.err" ] && sed 's/^/  program: /' "$work/gui.err" >&2
    if declare -F on_failure >/dev/null; then on_failure || true; fi
    exit 1
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORMTHEME

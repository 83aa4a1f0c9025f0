#!/usr/bin/env bash
# Runs a test program of the secret store on a desktop session of its own,
# so that the machine's own keyring is never touched: a throwaway home and
# runtime folder inside one private folder, and three private session buses
# on which nothing starts on demand:
#   - the session bus (DBUS_SESSION_BUS_ADDRESS): GNOME Keyring, unlocked
#     with a throwaway password ($DODEDIZ_TEST_KEYRING_PASSWORD), and a
#     stand-in for the desktop's prompter that writes a line to
#     $DODEDIZ_TEST_PROMPT_LOG for every prompt it is asked to show;
#   - $DODEDIZ_TEST_EMPTY_BUS: no Secret Service;
#   - $DODEDIZ_TEST_SILENT_BUS: a Secret Service that never answers.
# Everything it started ends with it. CTest runs every case through it.
#
#   tests/links/secret-service-session.sh PROGRAM [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
peers=$here/secret_service_peers.py
# Debian's own interpreter, which has the D-Bus and GLib modules (the
# build's DODEDIZ_TEST_PYTHON).
python=${DODEDIZ_TEST_PYTHON:-/usr/bin/python3}

# Listing the cases needs no session.
for arg in "$@"; do
    [ "$arg" = --gtest_list_tests ] && exec "$@"
done

fail() {
    echo "secret-service-session.sh: $*" >&2
    exit 1
}
for tool in dbus-daemon gnome-keyring-daemon "$python"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/ensure-deps.sh installs it)"
done
"$python" -c 'import dbus, dbus.mainloop.glib, gi' 2>/dev/null ||
    fail "$python has no dbus or gi module (scripts/ensure-deps.sh installs python3-dbus and python3-gi)"

root=$(mktemp -d "${TMPDIR:-/tmp}/dodediz-secret-service-XXXXXX")
chmod 700 "$root"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$root"
}
trap cleanup EXIT

export HOME=$root/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$root/run
mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR" "$root/buses"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DBUS_SESSION_BUS_ADDRESS

# A bus whose socket lies in the private folder, with the policy of
# Debian's session bus, and no service folder: no name is started on demand
# (not the machine's keyring, nor its prompter). Sets the variable named to
# its address.
cat >"$root/bus.conf" <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/buses</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG
start_bus() { # VARIABLE
    local started
    started=$(dbus-daemon --config-file="$root/bus.conf" --fork --print-address=1 --print-pid=1 2>>"$root/log") ||
        fail "dbus-daemon did not start: $(cat "$root/log")"
    pids+=("$(sed -n 2p <<<"$started")")
    printf -v "$1" %s "$(sed -n 1p <<<"$started")"
    export "${1?}"
}

# Starts a peer on the bus and waits for its "ready".
start_peer() { # BUS ARGS...
    local bus=$1 line=
    shift
    mkfifo "$root/ready"
    DBUS_SESSION_BUS_ADDRESS=$bus "$python" "$peers" "$@" >"$root/ready" 2>>"$root/log" &
    pids+=("$!")
    read -r -t 20 line <"$root/ready" || true
    rm -f "$root/ready"
    [ "$line" = ready ] || fail "the peer \"$*\" did not start: $(cat "$root/log")"
}

start_bus DBUS_SESSION_BUS_ADDRESS
DODEDIZ_TEST_KEYRING_PASSWORD=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export DODEDIZ_TEST_KEYRING_PASSWORD
# As a login does: the password unlocks (and first makes) the login
# keyring, then the daemon takes the Secret Service's name.
printf %s "$DODEDIZ_TEST_KEYRING_PASSWORD" |
    gnome-keyring-daemon --unlock --components=secrets >>"$root/log" 2>&1 || fail "gnome-keyring-daemon: $(cat "$root/log")"
gnome-keyring-daemon --start --components=secrets >>"$root/log" 2>&1 || fail "gnome-keyring-daemon: $(cat "$root/log")"
keyring_pid=$("$python" "$peers" owner-pid org.freedesktop.secrets 2>>"$root/log") ||
    fail "GNOME Keyring is not on the session bus: $(cat "$root/log")"
pids+=("$keyring_pid")
export DODEDIZ_TEST_PROMPT_LOG=$root/prompts.log
: >"$DODEDIZ_TEST_PROMPT_LOG"
start_peer "$DBUS_SESSION_BUS_ADDRESS" prompter "$DODEDIZ_TEST_PROMPT_LOG"

start_bus DODEDIZ_TEST_EMPTY_BUS
start_bus DODEDIZ_TEST_SILENT_BUS
start_peer "$DODEDIZ_TEST_SILENT_BUS" silent org.freedesktop.secrets

status=0
"$@" || status=$?
exit "$status"

#!/usr/bin/env bash
# The Windows build under Wine, as a seller gets it: the installer installed
# silently into a new Wine prefix, then the design's own path — the shell
# (ShellExecuteExW) hands Run.bat to Wine's cmd.exe, which runs the
# installed Dodediz.exe for each product — from the job command line and
# from the window under Xvfb. The pages must open with the stand-in PayPal
# key, carry the seller's signature, and hold the same variables as the
# pages the Linux build makes of the same job. Then the uninstaller.
#
#   tests/windows/windows-tests.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
#
# Fails (never skips) when Wine, Xvfb or a program is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux=$(cd "${1:?usage: $0 LINUX_BUILD_DIR WINDOWS_BUILD_DIR}" && pwd)
windows=$(cd "${2:?usage: $0 LINUX_BUILD_DIR WINDOWS_BUILD_DIR}" && pwd)
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

for tool in wine wineserver xvfb-run xdotool openssl; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
installer=$(ls "$windows"/dodediz-setup-*.exe 2>/dev/null | head -n 1)
[ -n "$installer" ] || { echo "FAIL: no installer in $windows" >&2; exit 1; }
[ -x "$linux/bin/dodediz-job" ] || { echo "FAIL: no $linux/bin/dodediz-job" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
installed="$WINEPREFIX/drive_c/Program Files/Dodediz"
program_files='C:\Program Files\Dodediz'

# The variables a page's button carries, one per line, or nothing when the
# page does not open with PayPal's key or lacks the seller's signature.
page_variables() { # PAGE DEMO_DIR
    local page=$1 demo=$2
    sed -n '/BEGIN PKCS7/,/END PKCS7/p' "$page" | sed 's/.*value="//; s/">$//' >"$work/envelope.pem"
    openssl smime -decrypt -inform PEM -in "$work/envelope.pem" -recip "$demo/paypal_cert_pem.txt" \
        -inkey "$demo/test-only/paypal_prvkey.pem" -binary -out "$work/signed.der" 2>/dev/null || return 0
    openssl smime -verify -inform DER -in "$work/signed.der" -CAfile "$demo/my-pubcert.pem" -binary \
        -out /dev/stdout 2>/dev/null || return 0
}

# Compares each page of the Windows run with the Linux run's of the same job.
same_pages() { # WINDOWS_DEMO LINUX_DEMO WHAT
    local page name count=0
    while IFS= read -r -d '' page; do
        name=$(basename "$page")
        count=$((count + 1))
        local mine theirs
        mine=$(page_variables "$1/$name" "$1")
        theirs=$(page_variables "$page" "$2")
        if [ -z "$mine" ]; then
            fail "$3: \"$name\" does not open with PayPal's key or lacks the seller's signature"
        elif [ "$mine" != "$theirs" ]; then
            fail "$3: \"$name\" holds other variables than the Linux build's page"
            diff <(echo "$theirs") <(echo "$mine") >&2 || true
        fi
    done < <(find "$2" -maxdepth 1 -name '*.htm' -print0)
    [ "$count" -gt 0 ] || fail "$3: the Linux build made no pages to compare with"
    [ "$(find "$1" -maxdepth 1 -name '*.htm' | wc -l)" -eq "$count" ] || fail "$3: not the Linux build's pages"
    if [ "$failures" -eq 0 ]; then pass "$3: $count pages open with PayPal's key and match the Linux build's"; fi
}

# The Linux build's pages of the demo job, to compare with.
"$root/scripts/make-demo.sh" "$work/linux" >/dev/null
(cd "$work/linux" && "$linux/bin/dodediz-job" generate sample.vjb >/dev/null)

# 1. Installed silently.
wineboot -i >/dev/null 2>&1 || true
timeout 300 wine "$installer" /S || fail "the installer exited with $?"
for file in dodediz-gui.exe Dodediz.exe dodediz-job.exe Qt6Widgets.dll libcrypto-3-x64.dll platforms/qwindows.dll uninstall.exe; do
    [ -e "$installed/$file" ] || fail "the installer put no $file into Program Files"
done
version=$(wine "$program_files\\dodediz-job.exe" --version | tr -d '\r')
[ "$version" = "dodediz-job $(sed -n 's/^project(Dodediz VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ] ||
    fail "the installed dodediz-job.exe --version printed \"$version\""
wine reg query 'HKLM\Software\Classes\Dodediz.Job\shell\open\command' 2>/dev/null | grep -q 'dodediz-gui.exe" "%1"' ||
    fail ".vjb files do not open the window"
[ -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Dodediz.lnk" ] ||
    fail "no Start menu entry"
if [ "$failures" -eq 0 ]; then pass "installed silently: $version, .vjb opens the window, Start menu entry"; fi

# 2. The job command line's generate: Run.bat through the shell and cmd.exe.
"$root/scripts/make-demo.sh" "$work/cli" >/dev/null
generate_in_cli() { # WHAT: the installed dodediz-job.exe generate in $work/cli
    local out
    out=$(cd "$work/cli" && timeout 300 wine "$program_files\\dodediz-job.exe" generate sample.vjb 2>"$work/cli.err" | tr -d '\r') ||
        fail "$1 exited with an error: $(cat "$work/cli.err")"
    [ "$out" = "All Done !" ] || fail "$1 said \"$out\": $(cat "$work/cli.err")"
}
generate_in_cli "dodediz-job.exe generate"
[ -e "$work/cli/Run.bat" ] || fail "no Run.bat was written"
same_pages "$work/cli" "$work/linux" "generate through cmd.exe"
# Again, as after a change of price: every page is replaced.
generate_in_cli "a second dodediz-job.exe generate"
same_pages "$work/cli" "$work/linux" "generate again over its own pages"

# 3. The window under Xvfb, with the windows platform: Generate clicked.
"$root/scripts/make-demo.sh" "$work/gui" >/dev/null
cat >"$work/window.sh" <<EOF
#!/usr/bin/env bash
cd "$work/gui"
wine "$program_files\\\\dodediz-gui.exe" sample.vjb &
# The first window of that title, within a minute.
window_named() {
    local id
    for _ in \$(seq 1 120); do
        id=\$(xdotool search --name "\$1" 2>/dev/null | head -n 1)
        [ -n "\$id" ] && { echo "\$id"; return 0; }
        sleep 0.5
    done
    return 1
}
window=\$(window_named '^Dodediz GUI\$') || { echo "no window" >&2; exit 1; }
sleep 1
# "Generate Buy Now Buttons", bottom left of the window.
xdotool mousemove --window "\$window" 100 484 click 1
box=\$(window_named '^dodediz-gui\$') || { echo "no message box" >&2; exit 1; }
"$linux/tests/dodediz-x11" grab "\$box" "$work/box.png" || true
wineserver -k
EOF
chmod +x "$work/window.sh"
# The Wine server of the steps before has no display: the window's starts one.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
if timeout 180 xvfb-run -a -s "-screen 0 1280x900x24" "$work/window.sh" >"$work/window.log" 2>&1; then
    same_pages "$work/gui" "$work/linux" "the window's Generate through cmd.exe"
else
    fail "the window under Wine: $(grep -v 'XDG_RUNTIME_DIR\|XGetInputFocus' "$work/window.log" | tail -n 3)"
fi
if [ -n "${DODEDIZ_WINDOWS_SHOTS:-}" ] && [ -e "$work/box.png" ]; then cp "$work/box.png" "$DODEDIZ_WINDOWS_SHOTS/"; fi

# 4. Uninstalled silently: nothing of ours is left.
# The uninstaller copies itself away and removes the folder from there:
# every Wine process is waited for.
timeout 300 wine "$program_files\\uninstall.exe" /S || fail "the uninstaller exited with $?"
timeout 300 wineserver -w 2>/dev/null || true
[ ! -e "$installed/dodediz-gui.exe" ] || fail "the uninstaller left dodediz-gui.exe"
! wine reg query 'HKLM\Software\Classes\Dodediz.Job' >/dev/null 2>&1 || fail "the uninstaller left the .vjb association"
if [ "$failures" -eq 0 ]; then pass "uninstalled silently"; fi

if [ "$failures" -ne 0 ]; then
    echo "$failures Windows check(s) failed" >&2
    exit 1
fi
echo "all Windows checks passed"

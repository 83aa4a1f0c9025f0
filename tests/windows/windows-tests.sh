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

for tool in wine wineserver xvfb-run xdotool openssl tidy pdftoppm localedef python3 x86_64-w64-mingw32-objdump; do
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
    [ -e "$page" ] || return 0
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

# The demo job with names in other scripts beside it, as names.vjb: Japanese,
# Greek, Cyrillic, accents with a brace, and a character beyond the BMP.
names=("日本茶" "Κούπα" "Чашка" "Crème brûlée {large}" "Tea 🍵")
names_job() { # DEMO_DIR
    {
        sed "s/^TotalItems=.*/TotalItems=$((${#names[@]} + 2))\\r/" "$1/sample.vjb"
        local i=3 name
        for name in "${names[@]}"; do
            printf '\r\n[Product %d]\r\nName=%s\r\nId=N-%d\r\nAmount=%d.5\r\n' "$i" "$name" "$i" "$i"
            i=$((i + 1))
        done
    } >"$1/names.vjb"
}
# Every product of names.vjb has its page, which decrypts to its exact name.
exact_names() { # DEMO_DIR WHAT
    local name
    for name in "T-shirt, red" "Café crème mug" "Poster 50% off" "${names[@]}"; do
        if [ ! -e "$1/$name.htm" ]; then
            fail "$2: no page \"$name.htm\""
        elif ! page_variables "$1/$name.htm" "$1" | grep -qxF "item_name=$name"; then
            fail "$2: \"$name.htm\" does not sell \"$name\""
        fi
    done
}

# The Linux build's pages of the job, to compare with.
"$root/scripts/make-demo.sh" "$work/linux" >/dev/null
names_job "$work/linux"
(cd "$work/linux" && "$linux/bin/dodediz-job" generate names.vjb >/dev/null)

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

# 1b. The programs as Windows starts them: the window a program of the GUI
# subsystem, so no console opens beside it, the tool and the job command
# line of the console's, each with its application manifest as Windows
# reads it: its identity, the Windows versions it was made for, no
# elevation, long paths, and for the window version 6 of the common
# controls and per-monitor DPI awareness.
manifest_problems() { # MANIFEST_FILE gui|console
    python3 - "$1" "$2" <<'PY'
import sys, xml.etree.ElementTree as ET
v1, v3 = "urn:schemas-microsoft-com:asm.v1", "urn:schemas-microsoft-com:asm.v3"
compat = "urn:schemas-microsoft-com:compatibility.v1"
ws16 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
root = ET.fromstring(open(sys.argv[1], "rb").read())
texts = lambda ns, tag: [(e.text or "").strip() for e in root.iter("{%s}%s" % (ns, tag))]
problems = []
identity = root.find("{%s}assemblyIdentity" % v1)
if identity is None or not identity.get("name", "").startswith("Dodediz.") or identity.get("version") is None:
    problems.append("no identity of its own")
if "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" not in [e.get("Id") for e in root.iter("{%s}supportedOS" % compat)]:
    problems.append("Windows 10 and 11 are not among its versions")
if [e.get("level") for e in root.iter("{%s}requestedExecutionLevel" % v3)] != ["asInvoker"]:
    problems.append("no plain execution level")
if texts(ws16, "longPathAware") != ["true"]:
    problems.append("not long-path aware")
controls = [e for e in root.iter("{%s}assemblyIdentity" % v1)
            if e.get("name") == "Microsoft.Windows.Common-Controls" and e.get("version") == "6.0.0.0"]
if sys.argv[2] == "gui" and not controls:
    problems.append("no version 6 of the common controls")
if sys.argv[2] == "gui" and texts(ws16, "dpiAwareness") != ["PerMonitorV2"]:
    problems.append("not DPI aware per monitor")
print("; ".join(problems))
PY
}
for row in "dodediz-gui.exe|Windows GUI|gui" "Dodediz.exe|Windows CUI|console" "dodediz-job.exe|Windows CUI|console"; do
    IFS='|' read -r program subsystem kind <<<"$row"
    found=$(x86_64-w64-mingw32-objdump -p "$installed/$program" | sed -n 's/^Subsystem.*(\(.*\))$/\1/p')
    [ "$found" = "$subsystem" ] || fail "$program is a program of the $found subsystem"
    if wine "$windows/tests/dodediz-manifest.exe" "$program_files\\$program" >"$work/manifest.xml" 2>"$work/manifest.err"; then
        problems=$(manifest_problems "$work/manifest.xml" "$kind" 2>&1)
        [ -z "$problems" ] || fail "the manifest of $program: $problems"
    else
        fail "$(tr -d '\r' <"$work/manifest.err")"
    fi
done
gui_version=$(wine "$program_files\\dodediz-gui.exe" --version | tr -d '\r')
[ "$gui_version" = "dodediz-gui ${version#dodediz-job }" ] || fail "dodediz-gui.exe --version printed \"$gui_version\""
if [ "$failures" -eq 0 ]; then pass "the window a GUI program, the tool and dodediz-job console ones, each with its manifest"; fi

# 2. The job command line's generate: Run.bat through the shell and cmd.exe.
"$root/scripts/make-demo.sh" "$work/cli" >/dev/null
names_job "$work/cli"
generate_in() { # DIR WHAT [ENV...]: the installed dodediz-job.exe generate names.vjb in DIR
    local dir=$1 what=$2 out
    shift 2
    out=$(cd "$dir" && timeout 300 env "$@" wine "$program_files\\dodediz-job.exe" generate names.vjb 2>"$work/cli.err" |
        tr -d '\r') || fail "$what exited with an error: $(cat "$work/cli.err")"
    [ "$out" = "All Done !" ] || fail "$what said \"$out\": $(cat "$work/cli.err")"
}
generate_in "$work/cli" "dodediz-job.exe generate"
[ -e "$work/cli/Run.bat" ] || fail "no Run.bat was written"
grep -q -- "^Dodediz.exe --escapes my-pubcert.pem" "$work/cli/Run.bat" || fail "Run.bat escapes no line"
same_pages "$work/cli" "$work/linux" "generate through cmd.exe"
exact_names "$work/cli" "generate through cmd.exe"
# Again, as after a change of price: every page is replaced.
generate_in "$work/cli" "a second dodediz-job.exe generate"
same_pages "$work/cli" "$work/linux" "generate again over its own pages"

# 2a. The same names in a Japanese Windows, whose console code page (932)
# has the Japanese ones but not the accents, with Wine in a Japanese locale.
mkdir -p "$work/locales"
localedef -i ja_JP -f UTF-8 "$work/locales/ja_JP.UTF-8" 2>"$work/localedef.err" ||
    fail "no Japanese locale for Wine: $(cat "$work/localedef.err")"
"$root/scripts/make-demo.sh" "$work/japan" >/dev/null
names_job "$work/japan"
japan=(LOCPATH="$work/locales" LC_ALL=ja_JP.UTF-8)
generate_in "$work/japan" "dodediz-job.exe generate in Japan" "${japan[@]}"
grep -aq "^Dodediz.exe --escapes .*item_name=Cr{U+00E8}me br{U+00FB}l{U+00E9}e {U+007B}large}," "$work/japan/Run.bat" ||
    fail "Run.bat in Japan does not escape the accents"
# In 932 itself, as cmd.exe reads it there.
grep -a "item_name=$(printf '\x93\xfa\x96\x7b\x92\x83')," "$work/japan/Run.bat" | grep -qv -- --escapes ||
    fail "Run.bat in Japan escapes the Japanese name"
same_pages "$work/japan" "$work/linux" "generate through cmd.exe in Japan"
exact_names "$work/japan" "generate through cmd.exe in Japan"
# A job file a Western Windows program saved in its ANSI code page: its
# name is read as windows-1252 in Japan too, as the window shows it.
"$root/scripts/make-demo.sh" "$work/ansi" >/dev/null
sed 's/^Name=T-shirt, red\r$/Name=Cr\xe8me br\xfbl\xe9e\r/' "$work/ansi/sample.vjb" >"$work/ansi/names.vjb"
generate_in "$work/ansi" "dodediz-job.exe generate of an ANSI job in Japan" "${japan[@]}"
if [ ! -e "$work/ansi/Crème brûlée.htm" ]; then
    fail "an ANSI job in Japan: no page \"Crème brûlée.htm\" but $(cd "$work/ansi" && ls -- *.htm | tr '\n' ' ')"
elif ! page_variables "$work/ansi/Crème brûlée.htm" "$work/ansi" | grep -qxF "item_name=Crème brûlée"; then
    fail "an ANSI job in Japan: \"Crème brûlée.htm\" does not sell \"Crème brûlée\""
fi

# 2b. A folder without the seller's key: the tool's lines, which cmd.exe
# shows in its console window only, reach Run.log and the error, which
# names the key and the folder it was looked for in.
"$root/scripts/make-demo.sh" "$work/nokey" >/dev/null
rm "$work/nokey/my-prvkey.pem"
said="dodediz: Unable to open file \"my-prvkey.pem\" in $(winepath -w "$work/nokey" 2>/dev/null): No such file or directory"
if (cd "$work/nokey" && timeout 300 wine "$program_files\\dodediz-job.exe" generate sample.vjb >"$work/nokey.out" 2>"$work/nokey.err"); then
    fail "generate without a key exited 0"
fi
sed -i 's/\r$//' "$work/nokey.err"
[ "$(head -n 1 "$work/nokey.err")" = 'dodediz-job: Unable to open file "T-shirt, red.htm".' ] ||
    fail "generate without a key said: $(cat "$work/nokey.err")"
grep -qxF "$said" "$work/nokey.err" || fail "the error does not name the key and its folder: $(cat "$work/nokey.err")"
[ "$(grep -cxF "$said" "$work/nokey/Run.log" 2>/dev/null)" = 3 ] ||
    fail "Run.log does not hold the tool's three lines: $(cat "$work/nokey/Run.log" 2>/dev/null)"
if [ "$failures" -eq 0 ]; then pass "a folder without the key: Run.log and an error naming the key and the folder"; fi

# 2c. Payment Links with the REST app in the Credential Manager: login from
# standard input, links with neither a variable nor a file, logout, against
# the stand-in PayPal on this machine (its certificate authority trusted
# through SSL_CERT_FILE).
mkfifo "$work/standin.in"
python3 "$root/tests/support/standin_paypal_api.py" "$work/standin" --client-id standin-client \
    --client-secret standin-secret-7f3a9c <"$work/standin.in" >"$work/standin.out" 2>"$work/standin.err" &
exec {standin_in}>"$work/standin.in"
for _ in $(seq 100); do [ -s "$work/standin.out" ] && break; sleep 0.1; done
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$work/standin.out") ||
    fail "the stand-in PayPal did not start: $(cat "$work/standin.err")"
paypal=(env -u DODEDIZ_PAYPAL_CLIENT_ID -u DODEDIZ_PAYPAL_CLIENT_SECRET -u DODEDIZ_SANDBOX
    DODEDIZ_PAYPAL_API_URL="https://127.0.0.1:$port" SSL_CERT_FILE="$(winepath -w "$work/standin/ca.pem")")
job_tool() { # ARGS...: the installed dodediz-job.exe in $work/cli, its output in $work/job.out and .err
    (cd "$work/cli" && timeout 120 "${paypal[@]}" wine "$program_files\\dodediz-job.exe" "$@") \
        >"$work/job.out" 2>"$work/job.err"
    local code=$?
    sed -i 's/\r$//' "$work/job.out" "$work/job.err"
    return $code
}
printf 'standin-client\nstandin-secret-7f3a9c\n' | job_tool login --stdin ||
    fail "login --stdin: $(cat "$work/job.err")"
[ "$(cat "$work/job.out")" = "PayPal took the client id standin-client; kept in the Windows Credential Manager for PayPal's live site" ] ||
    fail "login --stdin said \"$(cat "$work/job.out")\""
job_tool links sample.vjb || fail "links: $(cat "$work/job.err")"
[ "$(cat "$work/job.out")" = "made 3, changed 0, unchanged 0, deleted 0" ] || fail "links said \"$(cat "$work/job.out")\""
grep -q "with the REST app from the Windows Credential Manager" "$work/job.err" ||
    fail "links did not name the Credential Manager: $(cat "$work/job.err")"
[ -e "$work/cli/payment-links.csv" ] || fail "links wrote no payment-links.csv"
# The catalogue of the same folder: the page, the QR pictures and the label
# sheet, drawn by the Windows build with Qt's offscreen platform.
if job_tool catalogue sample.vjb --qr-folder codes --labels labels.pdf --paper a4; then
    grep -q "^index.html: 3 products, 3 with a Payment Link" "$work/job.out" ||
        fail "catalogue said \"$(cat "$work/job.out")\""
    tidy -e -q "$work/cli/index.html" 2>/dev/null || [ $? -lt 2 ] || fail "the catalogue page is not valid HTML"
    read_codes=$("$linux/tests/dodediz-qr-read" "$work/cli/codes/"*.png | sort)
    [ "$(wc -l <<<"$read_codes")" -eq 3 ] && grep -q "^https://127.0.0.1:$port/ncp/payment/" <<<"$read_codes" ||
        fail "the catalogue's QR pictures read \"$read_codes\""
    pdftoppm -r 100 -png "$work/cli/labels.pdf" "$work/labels" && [ -e "$work/labels-1.png" ] ||
        fail "the label sheet does not render"
else
    fail "catalogue: $(cat "$work/job.err")"
fi
# The same REST app from a job folder on drive C:, trusting the stand-in's
# authority only as Windows trusts one: in the machine's ROOT store, with
# no SSL_CERT_FILE. A certificate file of the Linux build machine's would
# lead nowhere there.
shop=$WINEPREFIX/drive_c/shop
"$root/scripts/make-demo.sh" "$shop" >/dev/null
wine "$windows/tests/dodediz-trust-root.exe" "$(winepath -w "$work/standin/ca.pem")" ||
    fail "the stand-in's authority could not be added to the ROOT store"
(cd "$shop" && timeout 120 env -u SSL_CERT_FILE -u DODEDIZ_PAYPAL_CLIENT_ID -u DODEDIZ_PAYPAL_CLIENT_SECRET \
    -u DODEDIZ_SANDBOX DODEDIZ_PAYPAL_API_URL="https://127.0.0.1:$port" \
    wine "$program_files\\dodediz-job.exe" links sample.vjb) >"$work/store.out" 2>"$work/store.err" ||
    fail "links trusting Windows' store: $(tr -d '\r' <"$work/store.err")"
grep -q "^made " "$work/store.out" && [ -e "$shop/payment-links.csv" ] ||
    fail "links trusting Windows' store said \"$(tr -d '\r' <"$work/store.out")\""
job_tool logout || fail "logout: $(cat "$work/job.err")"
[ "$(cat "$work/job.out")" = "removed the REST app of PayPal's live site from the Windows Credential Manager" ] ||
    fail "logout said \"$(cat "$work/job.out")\""
! job_tool links sample.vjb || fail "links after logout found credentials"
grep -q "no PayPal credentials for the live site: run dodediz-job login" "$work/job.err" ||
    fail "links after logout said: $(cat "$work/job.err")"
! grep -rqF standin-secret-7f3a9c "$work/cli" "$shop" "$work/job.out" "$work/job.err" "$work/store.out" "$work/store.err" ||
    fail "the secret was written out"
exec {standin_in}>&-
if [ "$failures" -eq 0 ]; then
    pass "login, links (trusting SSL_CERT_FILE, then Windows' store on drive C:), the catalogue and logout through the Credential Manager"
fi

# 3. The window under Xvfb, with the windows platform, started as Explorer
# starts it, with no console and no output of its own: --version says it in
# a box; the window, given a style Qt does not know, keeps Qt's warning in
# its log in the profile; Generate clicked.
"$root/scripts/make-demo.sh" "$work/gui" >/dev/null
names_job "$work/gui"
cat >"$work/window.sh" <<EOF
#!/usr/bin/env bash
cd "$work/gui"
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
wine cmd /c start /wait "" "$program_files\\\\dodediz-gui.exe" --version </dev/null &
version=\$!
box=\$(window_named '^dodediz-gui\$') || { echo "no box of --version" >&2; exit 1; }
"$linux/tests/dodediz-x11" grab "\$box" "$work/version-box.png" || true
xdotool key --window "\$box" Return
wait \$version
wine cmd /c start "" "$program_files\\\\dodediz-gui.exe" -style bogus names.vjb </dev/null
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
    exact_names "$work/gui" "the window's Generate through cmd.exe"
else
    fail "the window under Wine: $(grep -v 'XDG_RUNTIME_DIR\|XGetInputFocus' "$work/window.log" | tail -n 3)"
fi
log=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Dodediz/dodediz-gui.log' 2>/dev/null | head -n 1)
if [ -z "$log" ]; then
    fail "the window started from Explorer kept no log in the profile"
elif ! grep -q "invalid style override 'bogus' passed, ignoring it" "$log"; then
    fail "the window's log does not hold Qt's warning: $(head -c 300 "$log")"
fi
if [ "$failures" -eq 0 ]; then pass "the window without a console: --version in a box, Qt's warning in its log"; fi
if [ -n "${DODEDIZ_WINDOWS_SHOTS:-}" ]; then cp "$work/box.png" "$work/version-box.png" "$DODEDIZ_WINDOWS_SHOTS/" 2>/dev/null || true; fi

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

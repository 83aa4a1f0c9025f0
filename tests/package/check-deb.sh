#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from the build tree,
# checked by lintian, unpacked into an empty root, and its programs run from
# there, down to one page made by the unpacked interpreter and tool and
# opened with the stand-in PayPal key. A file missing from the package fails.
#
#   check-deb.sh CPACK BUILD_DIR VERSION MAKE_DEMO
set -euo pipefail

cpack=$1 build=$2 version=$3 make_demo=$4
for tool in "$cpack" dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian openssl appstreamcli desktop-file-validate \
    xmllint update-mime-database; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/ensure-deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# Built into a folder of our own, so the build tree's package is not touched.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    fail "cpack failed"
}
deb=$work/out/dodediz_${version}_amd64.deb
[ -s "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dodediz ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
# dpkg-shlibdeps found the window's libraries.
case $(field Depends) in *libqt6widgets6*libstdc++6*) ;; *) fail "Depends: $(field Depends)" ;; esac
case $(field Depends) in *libcsv3*) ;; *) fail "Depends has no libcsv3: $(field Depends)" ;; esac

# Exactly these files, no more, no less.
expected="./usr/bin/dodediz
./usr/bin/dodediz-bat
./usr/bin/dodediz-gui
./usr/bin/dodediz-job
./usr/share/applications/dodediz.desktop
./usr/share/doc/dodediz/changelog.gz
./usr/share/doc/dodediz/copyright
./usr/share/icons/hicolor/128x128/apps/dodediz.png
./usr/share/icons/hicolor/256x256/apps/dodediz.png
./usr/share/icons/hicolor/32x32/apps/dodediz.png
./usr/share/icons/hicolor/48x48/apps/dodediz.png
./usr/share/icons/hicolor/64x64/apps/dodediz.png
./usr/share/icons/hicolor/scalable/apps/dodediz.svg
./usr/share/lintian/overrides/dodediz
./usr/share/man/man1/dodediz-bat.1.gz
./usr/share/man/man1/dodediz-gui.1.gz
./usr/share/man/man1/dodediz-job.1.gz
./usr/share/man/man1/dodediz.1.gz
./usr/share/metainfo/org.example.dodediz.metainfo.xml
./usr/share/mime/packages/dodediz.xml"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
[ "$files" = "$expected" ] || fail "the package holds other files:
$(diff <(echo "$expected") <(echo "$files"))"

# No error and no warning; a warning kept on purpose is overridden, with its
# reason, in data/debian/lintian-overrides.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log"
    fail "lintian"
}
grep -q '^[EW]:' "$work/lintian.log" && { cat "$work/lintian.log"; fail "lintian reports"; }

root=$work/root
dpkg-deb -x "$deb" "$root"

# The changelog's newest entry is this version.
zcat "$root/usr/share/doc/dodediz/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] \
    || fail "data/debian/changelog has no entry for $version at the top"

# The menu entry starts a program of the package and names its icon.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/dodediz.desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "the menu entry runs '$exec_line', not in the package"
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/dodediz.desktop")
[ -s "$root/usr/share/icons/hicolor/32x32/apps/$icon.png" ] || fail "the menu entry's icon '$icon' is missing"
desktop-file-validate "$root/usr/share/applications/dodediz.desktop" >"$work/desktop.log" 2>&1 || {
    cat "$work/desktop.log"
    fail "desktop-file-validate"
}
[ ! -s "$work/desktop.log" ] || { cat "$work/desktop.log"; fail "desktop-file-validate has remarks"; }

# Each PNG icon is as large as the folder it lies in says (the width and
# height fields of its header), and the scalable one is an SVG.
for png in "$root"/usr/share/icons/hicolor/*x*/apps/"$icon".png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')
    [ "${width}x${height}" = "$size" ] || fail "$png is ${width}x${height}"
done
xmllint --noout "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "the scalable icon is not well-formed"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "the scalable icon is no SVG"

# The software centre's description: valid, launching the menu entry, naming
# every program of the package, its newest release this version.
metainfo=$root/usr/share/metainfo/org.example.dodediz.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || {
    cat "$work/appstream.log"
    fail "appstreamcli validate"
}
[ "$(xmllint --xpath 'string(/component/id)' "$metainfo").metainfo.xml" = "$(basename "$metainfo")" ] \
    || fail "the metainfo file is not named after its id"
launchable=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$metainfo")
[ -s "$root/usr/share/applications/$launchable" ] || fail "the metainfo launches '$launchable', not in the package"
for program in "$root"/usr/bin/*; do
    xmllint --xpath "/component/provides/binary[text()='$(basename "$program")']" "$metainfo" >/dev/null 2>&1 \
        || fail "the metainfo does not provide $(basename "$program")"
done
release=$(xmllint --xpath 'string(/component/releases/release[1]/@version)' "$metainfo")
[ "$release" = "$version" ] || fail "the metainfo's newest release is $release, not $version"

# A file manager opens job files with the window: the package's MIME type
# takes *.vjb, and the menu entry takes a file of that type.
case $exec_line in *" %f") ;; *) fail "the menu entry takes no file: '$exec_line'" ;; esac
mime_type=$(sed -n 's/^MimeType=\(.*\);$/\1/p' "$root/usr/share/applications/dodediz.desktop")
mkdir -p "$work/mime/packages"
cp "$root/usr/share/mime/packages/dodediz.xml" "$work/mime/packages/"
XDG_DATA_DIRS=$work update-mime-database "$work/mime" >"$work/mime.log" 2>&1 || fail "update-mime-database: $(cat "$work/mime.log")"
[ ! -s "$work/mime.log" ] || fail "update-mime-database: $(cat "$work/mime.log")"
grep -qx "[0-9]*:$mime_type:\*\.vjb" "$work/mime/globs2" \
    || fail "*.vjb is not of the menu entry's type '$mime_type': $(cat "$work/mime/globs2")"

for program in dodediz dodediz-bat dodediz-gui dodediz-job; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program" --version) \
        || fail "$program --version failed"
    [ "$out" = "$program $version" ] || fail "$program --version printed '$out'"
done

# One page through the unpacked interpreter, which must find the unpacked
# tool beside itself: PATH leads nowhere.
"$make_demo" "$work/shop" >/dev/null
cd "$work/shop"
printf '%s\r\n' 'Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt "cmd=_xclick,business=pkg@example.com,item_name=Packaged mug,item_number=PKG-1,amount=3.5,currency_code=EUR,cert_id=PKGTESTCERT" "Packaged mug.htm"' >Run.bat
env -i PATH=/nonexistent "$root/usr/bin/dodediz-bat" Run.bat || fail "the unpacked dodediz-bat failed"
[ -s "Packaged mug.htm" ] || fail "no page"
sed -n '/BEGIN PKCS7/,/END PKCS7/p' "Packaged mug.htm" | sed 's/.*value="//; s/">.*$//' >"$work/button.pem"
openssl smime -decrypt -inform PEM -in "$work/button.pem" -recip paypal_cert_pem.txt \
    -inkey test-only/paypal_prvkey.pem -out "$work/signed.der" || fail "the page does not decrypt"
openssl smime -verify -inform DER -in "$work/signed.der" -binary -CAfile my-pubcert.pem \
    -out "$work/data.txt" 2>/dev/null || fail "the page is not signed by the seller"
printf '%s\n' cmd=_xclick business=pkg@example.com "item_name=Packaged mug" item_number=PKG-1 amount=3.5 \
    currency_code=EUR cert_id=PKGTESTCERT | head -c -1 >"$work/expected.txt"
cmp -s "$work/expected.txt" "$work/data.txt" || fail "the page carries: $(cat "$work/data.txt")"

# The unpacked job command line reads the same key files.
[ "$(env -i PATH=/nonexistent "$root/usr/bin/dodediz-job" check)" = ready ] || fail "the unpacked dodediz-job check"

echo "PASS: $(basename "$deb"): lintian clean, $(echo "$files" | wc -l) files, programs run from the unpacked package"

# The Wine setting of the tests, sourced by wine-run.sh and
# wine-session.sh: a Wine prefix of the build's own, quiet, with the
# libraries of the Windows cache and of the cross compiler found.
cache=${DODEDIZ_WINDOWS_CACHE:-$HOME/.cache/dodediz/windows}
triplet=x86_64-w64-mingw32
gcc_dir=$(dirname "$($triplet-g++-posix -print-libgcc-file-name)")
export WINEPREFIX=${DODEDIZ_WINE_PREFIX:-$cache/wineprefix-tests}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Qt's offscreen platform does not end under Wine: the windows one, on the
# display the tests are given. Wine keeps the host's QT_ variables from its
# programs and hands on WINEQT_ ones under their QT_ names.
export WINEQT_QPA_PLATFORM=${QT_QPA_PLATFORM:-windows}
export WINEPATH="$cache/prefix/bin;$cache/prefix/qt/bin;$gcc_dir;/usr/$triplet/lib"
if [ ! -d "$WINEPREFIX" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Made once, by one of the tests started side by side.
    (flock 9 && [ -d "$WINEPREFIX/drive_c" ] || wineboot -i >/dev/null 2>&1) 9>"$WINEPREFIX.lock"
fi
# Wine's own fonts (Tahoma, its dialog font) are installed but this Wine
# does not find them where they are: in the prefix's Fonts folder it does,
# and the window is laid out in the font a Windows desktop gives it.
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [ ! -e "$fonts/tahoma.ttf" ]; then
    [ -e /usr/share/wine/fonts/tahoma.ttf ] || { echo "wine-env.sh: Wine's fonts (fonts-wine) are missing" >&2; exit 1; }
    (flock 9 && mkdir -p "$fonts" && cp -n /usr/share/wine/fonts/*.ttf "$fonts/") 9>"$WINEPREFIX.lock"
fi

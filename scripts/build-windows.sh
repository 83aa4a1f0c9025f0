#!/usr/bin/env bash
# Builds the Windows programs and their installer on a Debian machine:
# installs the MinGW-w64 cross compiler, Wine and NSIS, builds OpenSSL,
# libcsv, libcurl, libqrencode and Qt from Debian's own source packages once into a
# cache outside the tree (kept by version and flags), then cross-builds the
# project into build-windows/ and makes the installer.
#
#   scripts/build-windows.sh [--deps-only]
#
# The cache is $DODEDIZ_WINDOWS_CACHE, by default ~/.cache/dodediz/windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${DODEDIZ_WINDOWS_CACHE:-$HOME/.cache/dodediz/windows}
jobs=$(nproc)
deps_only=false
[ "${1:-}" = --deps-only ] && deps_only=true
triplet=x86_64-w64-mingw32

say() { echo "-- windows: $*"; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The cross compiler (the POSIX thread model, which std::thread needs),
# Wine to run what it builds, NSIS for the installer, what the source
# packages are fetched and unpacked with, and the locales Wine is tried in.
install_tools() {
    local missing=()
    for p in g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine nsis xvfb xauth dpkg-dev ninja-build googletest locales; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        say "installing ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
    fi
    # Source packages come from the same archive as the binary ones.
    if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
        say "adding the archive's source packages"
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
                as_root tee /etc/apt/sources.list.d/dodediz-deb-src.sources >/dev/null
        else
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
                as_root tee /etc/apt/sources.list.d/dodediz-deb-src.list >/dev/null
        fi
        as_root apt-get update -q >/dev/null
    fi
}

# The version of a source package that apt would fetch.
source_version() {
    apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}

# Fetches and unpacks a source package into $cache/src/NAME-VERSION once;
# prints the folder.
fetch_source() { # NAME
    local name=$1 version dir
    version=$(source_version "$name")
    [ -n "$version" ] || { echo "no source package $name" >&2; exit 1; }
    dir=$cache/src/$name-$version
    if [ ! -f "$dir/.unpacked" ]; then
        rm -rf "$dir" "$cache/src/fetch-$name"
        mkdir -p "$cache/src/fetch-$name"
        (cd "$cache/src/fetch-$name" && apt-get source -q "$name=$version" >/dev/null 2>&1)
        local unpacked
        unpacked=$(find "$cache/src/fetch-$name" -mindepth 1 -maxdepth 1 -type d | head -n 1)
        mv "$unpacked" "$dir"
        rm -rf "$cache/src/fetch-$name"
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

# A key for a built library: its source version and how it is built, so a
# change of either builds it again.
stamp_of() { # NAME VERSION FLAGS...
    echo "$*" | sha256sum | cut -c1-12
}

prefix=$cache/prefix

build_openssl() {
    local src version key
    src=$(fetch_source openssl)
    version=$(source_version openssl)
    local flags="mingw64 no-tests shared --libdir=lib --prefix=$prefix"
    # With its command-line tool, the peer of the tests under Wine.
    key=$(stamp_of openssl "$version" "$flags" programs ssldirs)
    [ -f "$prefix/.openssl-$key" ] && return
    say "building OpenSSL $version"
    rm -rf "$cache/work/openssl"
    mkdir -p "$cache/work"
    cp -a "$src" "$cache/work/openssl"
    # build_programs builds the libraries first: named together, the two
    # goals race on the same dependency files.
    (cd "$cache/work/openssl" &&
        ./Configure $flags --cross-compile-prefix=$triplet- >/dev/null &&
        make -j"$jobs" build_programs >"$cache/openssl-build.log" 2>&1 &&
        make install_dev install_runtime_libs install_ssldirs >/dev/null &&
        cp apps/openssl.exe "$prefix/bin/") ||
        { echo "building OpenSSL failed: see $cache/openssl-build.log" >&2; exit 1; }
    # The programs link the DLLs, which the installer carries.
    rm -f "$prefix/lib/libcrypto.a" "$prefix/lib/libssl.a"
    touch "$prefix/.openssl-$key"
}

build_libcsv() {
    local src version key
    src=$(fetch_source libcsv)
    version=$(source_version libcsv)
    key=$(stamp_of libcsv "$version" static)
    [ -f "$prefix/.libcsv-$key" ] && return
    say "building libcsv $version"
    mkdir -p "$prefix/lib" "$prefix/include"
    $triplet-gcc -O2 -c "$src/libcsv.c" -o "$cache/libcsv.o"
    $triplet-ar rcs "$prefix/lib/libcsv.a" "$cache/libcsv.o"
    cp "$src/csv.h" "$prefix/include/"
    touch "$prefix/.libcsv-$key"
}

# The workbook reader's XML parser and ZIP reader, static; zlib is Debian's
# own build for MinGW-w64. FreeXL is not built: it needs an iconv, which
# MinGW-w64 lacks and Debian ships no source of for Windows, so the Windows
# programs refuse .xls with a message.
build_expat() {
    local src version key
    src=$(fetch_source expat)
    version=$(source_version expat)
    local flags="-DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_DTD=ON -DEXPAT_NS=ON"
    key=$(stamp_of expat "$version" "$flags" dtd1)
    [ -f "$prefix/.expat-$key" ] && return
    say "building expat $version"
    rm -rf "$cache/work/expat"
    cmake -S "$src/expat" -B "$cache/work/expat" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" $flags >"$cache/expat-build.log" 2>&1 ||
        { tail -20 "$cache/expat-build.log" >&2; exit 1; }
    # Debian's security patches test the DTD support as "XML_DTD == 1",
    # as its autotools build defines it; the CMake build defines it empty.
    sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$cache/work/expat/expat_config.h"
    cmake --build "$cache/work/expat" -j"$jobs" >>"$cache/expat-build.log" 2>&1 ||
        { tail -20 "$cache/expat-build.log" >&2; exit 1; }
    cmake --install "$cache/work/expat" >/dev/null
    touch "$prefix/.expat-$key"
}

build_libzip() {
    local src version key
    dpkg-query -W -f='${Status}' libz-mingw-w64-dev 2>/dev/null | grep -q "ok installed" ||
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q libz-mingw-w64-dev >/dev/null
    src=$(fetch_source libzip)
    version=$(source_version libzip)
    local flags="-DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF"
    key=$(stamp_of libzip "$version" "$flags")
    [ -f "$prefix/.libzip-$key" ] && return
    say "building libzip $version"
    rm -rf "$cache/work/libzip"
    cmake -S "$src" -B "$cache/work/libzip" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" $flags >"$cache/libzip-configure.log" 2>&1 ||
        { tail -20 "$cache/libzip-configure.log" >&2; exit 1; }
    cmake --build "$cache/work/libzip" -j"$jobs" >"$cache/libzip-build.log" 2>&1 ||
        { tail -20 "$cache/libzip-build.log" >&2; exit 1; }
    cmake --install "$cache/work/libzip" >/dev/null
    touch "$prefix/.libzip-$key"
}

build_curl() {
    local src version key
    src=$(fetch_source curl)
    version=$(source_version curl)
    # No certificate file or folder of the build machine is compiled in: on
    # Windows the programs trust the system's store (CURLSSLOPT_NATIVE_CA).
    local flags="-DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DBUILD_SHARED_LIBS=ON -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON"
    key=$(stamp_of curl "$version" "$flags")
    [ -f "$prefix/.curl-$key" ] && return
    say "building libcurl $version"
    rm -rf "$cache/work/curl"
    cmake -S "$src" -B "$cache/work/curl" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DOPENSSL_ROOT_DIR="$prefix" $flags >/dev/null
    cmake --build "$cache/work/curl" -j"$jobs" >/dev/null
    cmake --install "$cache/work/curl" >/dev/null
    touch "$prefix/.curl-$key"
}

# libqrencode, for the catalogue's QR codes: the library alone, static.
build_qrencode() {
    local src version key
    src=$(fetch_source qrencode)
    version=$(source_version qrencode)
    local flags="-DBUILD_SHARED_LIBS=OFF -DWITH_TOOLS=OFF -DWITH_TESTS=OFF -DWITHOUT_PNG=ON"
    key=$(stamp_of qrencode "$version" "$flags")
    [ -f "$prefix/.qrencode-$key" ] && return
    say "building libqrencode $version"
    rm -rf "$cache/work/qrencode"
    cmake -S "$src" -B "$cache/work/qrencode" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" $flags >/dev/null
    cmake --build "$cache/work/qrencode" -j"$jobs" >/dev/null
    cmake --install "$cache/work/qrencode" >/dev/null
    touch "$prefix/.qrencode-$key"
}

build_gtest() {
    local version key
    version=$(dpkg-query -W -f='${Version}' googletest)
    key=$(stamp_of googletest "$version" static)
    [ -f "$prefix/.gtest-$key" ] && return
    say "building GoogleTest $version"
    rm -rf "$cache/work/gtest"
    cmake -S /usr/src/googletest -B "$cache/work/gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF >/dev/null
    cmake --build "$cache/work/gtest" -j"$jobs" >/dev/null
    cmake --install "$cache/work/gtest" >/dev/null
    touch "$prefix/.gtest-$key"
}

build_qt() {
    local src version key
    src=$(fetch_source qt6-base)
    version=$(source_version qt6-base)
    # Only what the window uses. Debian's source leaves out the tablet
    # library, so tablet events are off; OpenGL keeps its default (dynamic),
    # without which the windows platform plugin does not build in 6.4.
    local flags="-DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=ON -DFEATURE_tabletevent=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_libpng=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_jpeg=OFF -DFEATURE_sql=OFF -DINPUT_openssl=no"
    key=$(stamp_of qt6-base "$version" "$flags")
    [ -f "$prefix/.qt-$key" ] && return
    say "building Qt $version (QtCore, QtGui, QtWidgets, QtTest)"
    rm -rf "$cache/work/qt"
    cmake -S "$src" -B "$cache/work/qt" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix/qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake $flags >"$cache/qt-configure.log" 2>&1 ||
        { tail -40 "$cache/qt-configure.log" >&2; exit 1; }
    cmake --build "$cache/work/qt" -j"$jobs" >"$cache/qt-build.log" 2>&1 || { tail -40 "$cache/qt-build.log" >&2; exit 1; }
    cmake --install "$cache/work/qt" >/dev/null
    rm -rf "$cache/work/qt"
    touch "$prefix/.qt-$key"
}

# nlohmann-json is headers only: the host's, found through a config of its
# own in the prefix, so no other host header comes into the build.
provide_json() {
    mkdir -p "$prefix/include" "$prefix/lib/cmake/nlohmann_json"
    rm -rf "$prefix/include/nlohmann"
    cp -r /usr/include/nlohmann "$prefix/include/"
    cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<'CONFIG'
set(nlohmann_json_VERSION 3.11.2)
if(NOT TARGET nlohmann_json::nlohmann_json)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    get_filename_component(_dodediz_json_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${_dodediz_json_prefix}/include")
endif()
CONFIG
    echo 'set(PACKAGE_VERSION 3.11.2)
set(PACKAGE_VERSION_COMPATIBLE TRUE)' >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake"
}

install_tools
mkdir -p "$cache/src" "$prefix"
provide_json
start=$SECONDS
build_openssl
build_libcsv
build_expat
build_libzip
build_curl
build_qrencode
build_gtest
build_qt
say "dependencies ready in $((SECONDS - start)) s ($prefix)"
$deps_only && exit 0

# The project, with the toolchain and the libraries above.
configure_project() { # BUILD_DIR GUI
    cmake -S "$root" -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix;$prefix/qt" -DOPENSSL_ROOT_DIR="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DDODEDIZ_BUILD_GUI="$2" -DDODEDIZ_BUILD_TESTS=ON -DDODEDIZ_BUILD_BENCH=OFF -DDODEDIZ_HARDEN=OFF >/dev/null
}
say "building the programs (build-windows/)"
configure_project "$root/build-windows" ON
cmake --build "$root/build-windows" -j"$jobs" >"$root/build-windows/build.log" 2>&1 ||
    { tail -40 "$root/build-windows/build.log" >&2; exit 1; }

# The folder the installer installs: the programs, every library they load
# (found by walking their imports), and Qt's plugins for the window.
stage=$root/build-windows/stage
rm -rf "$stage"
mkdir -p "$stage/platforms" "$stage/styles"
cp "$root/build-windows/bin/"{dodediz-gui,Dodediz,dodediz-job}.exe "$stage/"
cp "$prefix/qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
# dodediz-job catalogue draws its label sheet and QR pictures offscreen.
cp "$prefix/qt/plugins/platforms/qoffscreen.dll" "$stage/platforms/"
cp "$prefix/qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
gcc_dir=$(dirname "$($triplet-g++-posix -print-libgcc-file-name)")
search=("$prefix/bin" "$prefix/qt/bin" "$gcc_dir" "/usr/$triplet/lib")
copy_imports() { # FILE...: copies the libraries they import, and theirs
    local file dll dir
    for file in "$@"; do
        for dll in $($triplet-objdump -p "$file" | awk '/DLL Name:/ { print $3 }'); do
            [ -e "$stage/$dll" ] && continue
            for dir in "${search[@]}"; do
                if [ -e "$dir/$dll" ]; then
                    cp "$dir/$dll" "$stage/"
                    copy_imports "$stage/$dll"
                    break
                fi
            done
        done
    done
}
copy_imports "$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll

say "making the installer"
version=$(sed -n 's/^project(Dodediz VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
installer=$root/build-windows/dodediz-setup-$version.exe
makensis -V2 -DSTAGE="$stage" -DVERSION="$version" -DOUTFILE="$installer" "$root/packaging/windows/dodediz.nsi" >/dev/null
say "done: $installer"

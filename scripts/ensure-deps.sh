# Installs the Debian packages the build and the tests need, once.
# Sourced by run.sh and test.sh.

DODEDIZ_PACKAGES=(
    cmake make g++ pkg-config
    qt6-base-dev libssl-dev openssl
    libgtest-dev libgmock-dev libbenchmark-dev
    clang clang-format clang-tidy
    xvfb xauth xdotool xclip libx11-dev fonts-dejavu-core
    libcsv-dev libcurl4-openssl-dev nlohmann-json3-dev libqrencode-dev
    libzxing-dev poppler-utils
    libzip-dev libexpat1-dev libfreexl-dev libolecf-dev libbfio-dev
    libsecret-1-dev gnome-keyring python3-dbus python3-gi
    man-db groff-base
    dpkg-dev lintian appstream desktop-file-utils shared-mime-info libxml2-utils librsvg2-bin
    dbus at-spi2-core python3-pyatspi
    chromium chromium-driver python3-selenium tidy
)

# Installs the packages of the list that are missing.
dodediz_install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

dodediz_ensure_deps() {
    dodediz_install_missing "${DODEDIZ_PACKAGES[@]}"
    # The fuzzers need the runtime of the very clang that is installed.
    local clang_major
    clang_major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
    [ -n "$clang_major" ] || { echo "cannot tell the version of clang" >&2; return 1; }
    dodediz_install_missing "libclang-rt-$clang_major-dev"
}

# Installs the Debian packages the build and the tests need, once.
# Sourced by run.sh and test.sh.

DODEDIZ_PACKAGES=(
    cmake make g++ pkg-config
    qt6-base-dev libssl-dev openssl
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool libx11-dev fonts-dejavu-core
    man-db groff-base
    dpkg-dev lintian
    chromium chromium-driver python3-selenium tidy
)

dodediz_ensure_deps() {
    local missing=()
    local pkg
    for pkg in "${DODEDIZ_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

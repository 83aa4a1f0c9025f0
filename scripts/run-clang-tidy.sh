#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the project's own sources:
# every .cpp under src/, tools/ and tests/, and their headers there. The
# tests take tests/.clang-tidy, which switches off the checks that do not
# fit test code, each with its reason. Exits non-zero
# on any finding, and on a source clang-tidy cannot read.
#
#   scripts/run-clang-tidy.sh [BUILD_DIR [JOBS]]
#
# BUILD_DIR (default build-tidy) is only configured, by the preset "tidy":
# a compile database, every source without precompiled headers (clang-tidy
# cannot read g++'s, and a file that builds only through one fails here); of
# the build only Qt's generated moc headers are made, which the window's
# sources include, without the libraries the targets depend on.
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:-build-tidy}
jobs=${2:-$(nproc)}
for tool in clang-tidy run-clang-tidy; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/ensure-deps.sh installs it)" >&2; exit 1; }
done

cmake --preset tidy -B "$tree" >/dev/null

mapfile -t autogen < <(cmake --build "$tree" --target help | sed -n 's/^\.\.\. \(.*_autogen\)$/\1/p')
[ ${#autogen[@]} -gt 0 ] || { echo "no Qt autogen targets in $tree" >&2; exit 1; }
make -C "$tree" -j"$jobs" "${autogen[@]/%//fast}" >/dev/null

# Every source is checked: one the build does not compile is not in the
# compile database, and is named here. The layer test's two sources are
# compiled by the test itself, to fail; the window monkey's probe only in
# the sanitizer tree.
# Built only for Windows (scripts/build-windows.sh), with MinGW-w64: not in
# this compile database.
windows_only=(':!tests/windows/*' ':!src/platform/windows/*' ':!src/links/TCredentialManagerStore.cpp')
missing=()
while IFS= read -r -d '' source; do
    grep -qF "\"file\": \"$PWD/$source\"" "$tree/compile_commands.json" || missing+=("$source")
done < <(git ls-files -z 'src/*.cpp' 'tools/*.cpp' 'tests/*.cpp' ':!tests/layers/*' ':!tests/monkey/*' \
    "${windows_only[@]}")
if [ ${#missing[@]} -gt 0 ]; then
    echo "not in $tree/compile_commands.json, so not checked: ${missing[*]}" >&2
    exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# Headers count when they are ours, not the generated ones in the tree.
run-clang-tidy -quiet -p "$tree" -j "$jobs" -header-filter="^$PWD/(src|tools|tests)/" \
    "^$PWD/(src|tools|tests/(?!layers/|monkey/)).*\.cpp\$" \
    >"$log" 2>&1 || status=$?

# clang-tidy's own chatter ("N warnings generated", the commands it ran) is
# left out, and its colours; the findings and any compile error are shown
# with their context.
sed -i 's/\x1b\[[0-9;]*m//g' "$log"
grep -vE -e '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' -e '^Suppressed [0-9]+ warnings' \
    -e '^Use -header-filter=' -e '^(clang-tidy|run-clang-tidy)[^ ]* ' -e '^\s*$' "$log" || true

findings=$(grep -cE '^/.*:[0-9]+:[0-9]+: (warning|error): ' "$log" || true)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "clang-tidy: $findings finding(s) (exit status $status)" >&2
    exit 1
fi
echo "clang-tidy: no finding"

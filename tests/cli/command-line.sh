#!/usr/bin/env bash
# The four programs as a user runs them by hand: --version prints the
# build's version, --help and the manual page name every argument, option
# and variable the program reads, a wrong usage keeps its exit code and goes
# to standard error.
#
#   command-line.sh BIN_DIR MAN_DIR VERSION
set -uo pipefail

bin=$1 man_dir=$2 version=$3
for tool in man lexgrog; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/ensure-deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs a program with no display and records its exit code and output.
run() {
    code=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" >"$work/out" 2>"$work/err" || code=$?
}

# What each program's --help and manual page must name.
declare -A words=(
    [dodediz]="SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE --help --version DODEDIZ_KEY_PASSPHRASE DODEDIZ_SANDBOX DODEDIZ_PAGES"
    [dodediz-bat]="BATCHFILE --help --version PATH DODEDIZ_JOBS DODEDIZ_PROGRESS_FD 126 127"
    [dodediz-gui]="JOB.vjb --start-in-home --help --version DODEDIZ_KEY_PASSPHRASE DODEDIZ_SANDBOX HOME"
    [dodediz-job]="COMMAND show import set export check generate links login logout catalogue --help --version"
)

export LC_ALL=C.UTF-8 MANWIDTH=80
for program in dodediz dodediz-bat dodediz-gui dodediz-job; do
    run "$bin/$program" --version
    [ "$code" -eq 0 ] || fail "$program --version: exit code $code"
    [ "$(cat "$work/out")" = "$program $version" ] || fail "$program --version printed '$(cat "$work/out")'"
    [ ! -s "$work/err" ] || fail "$program --version wrote to standard error: $(cat "$work/err")"

    # A write that fails (a full disk) is an error, not a silent success.
    code=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/$program" --version >/dev/full 2>/dev/null || code=$?
    [ "$code" -ne 0 ] || fail "$program --version to a full disk exits 0"

    run "$bin/$program" --help
    [ "$code" -eq 0 ] || fail "$program --help: exit code $code"
    [ ! -s "$work/err" ] || fail "$program --help wrote to standard error: $(cat "$work/err")"
    cp "$work/out" "$work/help"

    page=$man_dir/$program.1.gz
    if ! [ -s "$page" ]; then
        fail "no manual page $page"
        continue
    fi
    whatis=$(lexgrog "$page") || fail "$program.1: lexgrog finds no NAME section"
    case $whatis in *"\"$program - "*) ;; *) fail "$program.1: whatis line is $whatis" ;; esac
    man --warnings -l "$page" >"$work/man" 2>"$work/man.err" || fail "$program.1 does not render"
    [ ! -s "$work/man.err" ] || fail "$program.1: $(cat "$work/man.err")"
    grep -q "^Dodediz $version  " "$work/man" || fail "$program.1 does not carry version $version"

    for word in ${words[$program]}; do
        grep -q -- "$word" "$work/help" || fail "$program --help does not mention $word"
        grep -q -- "$word" "$work/man" || fail "$program.1 does not mention $word"
    done
done

# Wrong usage: the usage line on standard error, nothing on standard
# output, the exit code the window and the batch lines rely on.
usage_dodediz="usage: dodediz SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE"
usage_bat="usage: dodediz-bat BATCHFILE"
usage_job="usage: dodediz-job COMMAND ARGUMENTS... (dodediz-job --help lists the commands)"
cases=(
    "2|$usage_dodediz|dodediz"
    "2|$usage_dodediz|dodediz a b c d"
    "2|$usage_dodediz|dodediz a b c d e f"
    "2|$usage_dodediz|dodediz --help extra"
    "2|$usage_dodediz|dodediz --Version"
    "2|$usage_bat|dodediz-bat"
    "2|$usage_bat|dodediz-bat a.bat b.bat"
    "2|$usage_bat|dodediz-bat --version extra"
    "2|$usage_job|dodediz-job"
    "2|dodediz-job: unknown command \"--Help\" (dodediz-job --help lists the commands)|dodediz-job --Help"
    "1|dodediz-bat: cannot read batch file \"--versions\": No such file or directory|dodediz-bat --versions"
)
cd "$work"
for row in "${cases[@]}"; do
    IFS='|' read -r expected_code expected_err command <<<"$row"
    read -ra argv <<<"$command"
    run "$bin/${argv[0]}" "${argv[@]:1}"
    [ "$code" -eq "$expected_code" ] || fail "'$command': exit code $code, not $expected_code"
    [ "$(cat "$work/err")" = "$expected_err" ] || fail "'$command': standard error is '$(cat "$work/err")'"
    [ ! -s "$work/out" ] || fail "'$command' wrote to standard output"
done

# The window's wrong usage is answered before any display is needed: what
# was wrong, then the usage line.
usage_gui="usage: dodediz-gui [--start-in-home] [Qt options] [JOB.vjb]"
gui_cases=(
    "unknown option '--bogus'|--bogus"
    "unknown option '--bogus'|-platform offscreen --bogus a.vjb"
    "more than one job file|a.vjb b.vjb"
    "more than one job file|--start-in-home a.vjb -style fusion b.vjb"
)
for row in "${gui_cases[@]}"; do
    IFS='|' read -r reason args <<<"$row"
    read -ra argv <<<"$args"
    run "$bin/dodediz-gui" "${argv[@]}"
    [ "$code" -eq 2 ] || fail "'dodediz-gui $args': exit code $code, not 2"
    [ "$(cat "$work/err")" = "dodediz-gui: $reason
$usage_gui" ] || fail "'dodediz-gui $args': standard error is '$(cat "$work/err")'"
    [ ! -s "$work/out" ] || fail "'dodediz-gui $args' wrote to standard output"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "PASS: --version, --help, manual pages and wrong usage of the four programs"

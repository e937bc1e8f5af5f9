#!/bin/sh
# Installs the Debian package that make package built in BUILD/package/ with
# dpkg -i, as a sysop would, checks that the four programs, their manual
# pages and bash completions are in place and run, then removes it with dpkg -r and checks that
# they are gone. Only as root, and only where bbs-bulletins is not installed
# already: the test must not replace or remove a sysop's own copy.
#
#   sh tests/install_test.sh [BUILD]
set -e

cd "$(dirname "$0")/.."
build=${1:-build}
programs="callers zirmal zirbek bulletin-view"

if [ "$(id -u)" != 0 ]; then
    echo "install test: skipped, dpkg -i needs root"
    exit 0
fi
if [ "$(dpkg-query -W -f '${db:Status-Status}' bbs-bulletins 2>/dev/null)" = installed ]; then
    echo "install test: skipped, bbs-bulletins is installed on this machine"
    exit 0
fi
set -- "$build"/package/*.deb
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    echo "install test: no single .deb in $build/package/ (run make package first)" >&2
    exit 1
fi
deb=$1

# Prints what is wrong with the installed package; nothing when all is well.
# The installed files are named by their paths: a copy of the programs that
# make install put in /usr/local may stand before them in PATH.
problems_when_installed() {
    for program in $programs; do
        [ -x "/usr/bin/$program" ] || echo "/usr/bin/$program is missing"
        [ -f "/usr/share/man/man1/$program.1.gz" ] || echo "/usr/share/man/man1/$program.1.gz is missing"
        [ -f "/usr/share/bash-completion/completions/$program" ] ||
            echo "/usr/share/bash-completion/completions/$program is missing"
    done
    [ -f /usr/share/doc/bbs-bulletins/copyright ] || echo "/usr/share/doc/bbs-bulletins/copyright is missing"
    # The example unit starts /usr/bin/callers, runs as systemd would run it,
    # and systemd finds no fault in it.
    unit=/usr/share/doc/bbs-bulletins/examples/bbs-callers.service
    grep -q '^ExecStart=/usr/bin/callers ' "$unit" || echo "$unit does not start /usr/bin/callers"
    sh tests/systemd_unit_check.sh "$unit"
    version=$(/usr/bin/bulletin-view --version 2>&1) || echo "bulletin-view --version failed: $version"
    case $version in
        "bulletin-view (bbs-bulletins) "*) ;;
        *) echo "bulletin-view --version printed: $version" ;;
    esac
    # Without arguments each program shows its usage screen and ends with 0.
    for program in callers zirmal zirbek; do
        "/usr/bin/$program" >/dev/null 2>&1 </dev/null || echo "$program without arguments failed"
    done
}

# The README's crontab lines, run as cron runs them: with nothing of this
# shell's environment but the PATH the lines set, on a copy of the sample
# board in place of the sysop's directories.
problems_of_the_readme_crontab() {
    board=$(mktemp -d)
    cp examples/bbs/* "$board/"
    printf 'Sysop\n' >"$board/sysops.txt"
    grep -E '^ +(\*/10|10 4) \* \* \*' README.md |
        sed -E 's|^ +[^c]*cd /home/sysop/dos/[a-z]+ && ||; s,/home/sysop/(bbs|log)/,,g' |
        while read -r line; do
            (cd "$board" && env -i PATH=/usr/local/bin:/usr/bin:/bin sh -c "$line") >/dev/null 2>&1 ||
                echo "the README's crontab line fails: $line"
        done
    grep -q "Top Uploaders" "$board/pcx.log" || echo "the README's crontab lines wrote no log"
    for bulletin in Vovazer.Ans TODAY.ans ZIRMAL.ANS ZIRBEK.ANS; do
        [ -s "$board/$bulletin" ] || echo "the README's crontab lines wrote no $bulletin"
    done
    rm -rf "$board"
}

problems_when_removed() {
    [ ! -e /usr/share/doc/bbs-bulletins ] || echo "/usr/share/doc/bbs-bulletins is left"
    for program in $programs; do
        [ ! -e "/usr/bin/$program" ] || echo "/usr/bin/$program is left"
        [ ! -e "/usr/share/man/man1/$program.1.gz" ] || echo "/usr/share/man/man1/$program.1.gz is left"
        [ ! -e "/usr/share/bash-completion/completions/$program" ] ||
            echo "/usr/share/bash-completion/completions/$program is left"
    done
}

if ! dpkg -i "$deb" >/dev/null; then
    dpkg -r bbs-bulletins >/dev/null 2>&1 || true
    echo "install test: dpkg -i $deb failed" >&2
    exit 1
fi
installed=$(problems_when_installed; problems_of_the_readme_crontab)
dpkg -r bbs-bulletins >/dev/null
removed=$(problems_when_removed)
problems=$(printf '%s\n%s\n' "$installed" "$removed" | sed '/^$/d')
if [ -n "$problems" ]; then
    echo "$problems" | sed 's/^/install test: /' >&2
    exit 1
fi
echo "install test: dpkg -i and dpkg -r of $(basename "$deb") passed"

#!/bin/sh
# make install and make uninstall into a prefix of the test's own, laid out
# as Debian's /usr/local is (bin/ and share/man/, no man1/): the four
# programs and their pages land in bin/ and share/man/man1/, run from there,
# and go again, leaving the prefix as it was, a file of the sysop's own
# included. The README's crontab lines run from there. Installs into a
# home's ~/.local and with cmake --install --prefix leave, once uninstalled,
# every directory as it was: those that were there stay, those the install
# made go. After the ~/.local install the README's on-flag.sh answers a
# flag with those programs and keeps the flag of a run that failed. The
# installed systemd unit names the installed callers. An account that may
# not write into PREFIX is refused by make install and by make uninstall in
# one line, before anything is built.
#
#   sh tests/make_install_test.sh BUILD
set -e

cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${1:?usage: make_install_test.sh BUILD}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
mkdir -p "$prefix/bin" "$prefix/share/man"
echo "the sysop's own" >"$prefix/bin/mine"
before=$(cd "$prefix" && find . | sort)

fail() {
    echo "make install test: $*" >&2
    exit 1
}

sh tools/install.sh "$build" "$prefix" >/dev/null
for program in callers zirmal zirbek bulletin-view; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
    [ -f "$prefix/share/man/man1/$program.1" ] || fail "share/man/man1/$program.1 is missing"
    "$prefix/bin/$program" --version | grep -q "^$program (bbs-bulletins) " || fail "$program --version"
done
# The manual pages point to the README in the doc directory.
cmp -s "$prefix/share/doc/bbs-bulletins/README.md" README.md || fail "share/doc/bbs-bulletins/README.md is not the README"
# make install asks first whether it may write into the directories that
# hold the installed files.
installed_into=$(cd "$prefix" && find . -type f ! -path ./bin/mine -exec dirname {} \; | sed 's|^\./||' | sort -u)
asked_of=$(sed -n 's/^directories="\(.*\)"$/\1/p' tools/install.sh | tr ' ' '\n' | sort -u)
[ "$installed_into" = "$asked_of" ] ||
    fail "tools/install.sh asks of $(echo $asked_of), the install writes into $(echo $installed_into)"

# man finds zirbek's page through zirmal's, in an installed tree.
if command -v man >/dev/null 2>&1; then
    MANPATH="$prefix/share/man" man zirbek 2>/dev/null | grep -q "zirmal, zirbek" || fail "man zirbek does not show the page"
fi

# The example unit as systemd runs it, from where make install put it: it
# names the callers of this prefix.
examples_are_good() {
    examples="$1/share/doc/bbs-bulletins/examples"
    [ -f "$examples/bbs-bulletins" ] || fail "$examples/bbs-bulletins is missing"
    grep -q "^ExecStart=$1/bin/callers " "$examples/bbs-callers.service" ||
        fail "the unit installed into $1 does not start $1/bin/callers"
    unit_problems=$(sh tests/systemd_unit_check.sh "$examples/bbs-callers.service")
    [ -z "$unit_problems" ] || fail "$unit_problems"
}
examples_are_good "$prefix"

# The README's crontab lines, as cron runs them, with the prefix in place of
# /usr/local and the sample board in place of the sysop's directories.
board="$prefix/board"
mkdir "$board"
cp examples/bbs/* "$board/"
printf 'Sysop\n' >"$board/sysops.txt"
grep -E '^ +(\*/10|10 4) \* \* \*' README.md | sed -E 's|^ +[^c]*cd /home/sysop/dos/[a-z]+ && ||; s,/home/sysop/(bbs|log)/,,g' >"$prefix/lines"
[ -s "$prefix/lines" ] || fail "no crontab lines found in the README"
while read -r line; do
    (cd "$board" && env -i PATH="$prefix/bin:/usr/bin:/bin" sh -c "$line") >/dev/null 2>&1 ||
        fail "the README's crontab line fails: $line"
done <"$prefix/lines"
for bulletin in Vovazer.Ans TODAY.ans ZIRMAL.ANS ZIRBEK.ANS; do
    [ -s "$board/$bulletin" ] || fail "the README's crontab lines wrote no $bulletin"
done
rm -rf "$board" "$prefix/lines"

sh tools/uninstall.sh "$build" "$prefix" >/dev/null
after=$(cd "$prefix" && find . | sort)
[ "$after" = "$before" ] || fail "make uninstall left the prefix otherwise than it was: $after"
[ "$(cat "$prefix/bin/mine")" = "the sysop's own" ] || fail "bin/mine was changed"

# The README's on-flag.sh, as cron runs it each minute for an account whose
# programs make install put in ~/.local: HOME set, PATH /usr/bin:/bin, the
# sample board and a log directory of the test's own in place of the
# sysop's. A flag is answered and removed once callers ended with 0; a run
# that failed keeps it, and so does a flag newer than the run's start (one
# that the BBS left while callers ran).
awk '/^    #!\/bin\/sh$/ { shebang = $0; next }
    shebang != "" && $0 == "    # * * * * * /home/sysop/bin/on-flag.sh" { print shebang; taking = 1 }
    taking && /^$/ { exit }
    taking { print }
    { shebang = "" }' README.md | sed 's/^    //' >"$prefix/on-flag.sh"
grep -q 'callers 15 TODAY' "$prefix/on-flag.sh" || fail "no on-flag.sh found in the README"
# what|the flag left|LASTCALL.DAT there|exit code|TODAY.ans written|the flag kept
flag_cases='no flag|||0|no|no
a flag|Refresh.Flg|yes|0|yes|no
a flag, and the run fails|REFRESH.FLG|no|1|no|yes
a flag left during the run|refresh.flg newer|yes|0|yes|yes'
on_flag_works() {
    home=$1
    work="$prefix/on-flag"
    echo "$flag_cases" | while IFS='|' read -r what flag lastcall status written kept; do
        rm -rf "$work"
        mkdir -p "$work/board" "$work/log"
        cp examples/bbs/* "$work/board/"
        [ "$lastcall" = yes ] || rm "$work/board/LASTCALL.DAT"
        sed "s,/home/sysop/dos/evl,$work/board,g; s,/home/sysop/log,$work/log,g" "$prefix/on-flag.sh" >"$work/on-flag.sh"
        set -- $flag
        [ -z "$1" ] || touch "$work/board/$1"
        # Left after the run began: an hour ahead of it.
        [ "$2" != newer ] || touch -d "@$(($(date +%s) + 3600))" "$work/board/$1"
        ran=0
        (cd / && env -i HOME="$home" LOGNAME=sysop SHELL=/bin/sh PATH=/usr/bin:/bin sh "$work/on-flag.sh") \
            >"$work/output" 2>&1 || ran=$?
        problem=""
        [ "$ran" = "$status" ] || problem="it ended with $ran, not $status"
        if [ -s "$work/board/TODAY.ans" ]; then now_written=yes; else now_written=no; fi
        [ "$now_written" = "$written" ] || problem="$problem; TODAY.ans written: $now_written"
        if [ -n "$1" ] && [ -f "$work/board/$1" ]; then now_kept=yes; else now_kept=no; fi
        [ -z "$1" ] || [ "$now_kept" = "$kept" ] || problem="$problem; the flag kept: $now_kept"
        [ -z "$problem" ] ||
            fail "on-flag.sh, $what: ${problem#; }: $(cat "$work/output" "$work/log/evl.log" 2>/dev/null)"
    done
    rm -rf "$work"
}

# Each install leaves, once uninstalled, the directories as it found them:
# those that were there stay, with the files of others in them, and those
# it made go. The prefix and what was there lie under a root of the case's
# own. A file another program puts into a directory the install made keeps
# that directory, and those above it.
# what|how it installs|PREFIX under the root|directories there before|on-flag.sh run from there|a file put there after
tree_cases='make install PREFIX=$HOME/.local, no ~/.local yet|make|home/sysop/.local|home/sysop|yes|
make install PREFIX=$HOME/.local, ~/.local/bin there|make|home/sysop/.local|home/sysop/.local/bin|no|
make install PREFIX=$HOME/.local twice|twice|home/sysop/.local|home/sysop|no|
make install PREFIX=$HOME/.local, another completion put beside|make|home/sysop/.local|home/sysop|no|home/sysop/.local/share/bash-completion/completions/theirs
cmake --install --prefix /opt/bbs, /opt there|cmake|opt/bbs|opt|no|'
echo "$tree_cases" >"$prefix/tree-cases"
while IFS='|' read -r what how under there on_flag added; do
    root="$prefix/tree"
    mkdir -p "$root/$there"
    echo "another program's" >"$root/$there/theirs"
    before=$(cd "$root" && find . | sort)
    case $how in
        make) sh tools/install.sh "$build" "$root/$under" >/dev/null ;;
        twice)
            sh tools/install.sh "$build" "$root/$under" >/dev/null
            sh tools/install.sh "$build" "$root/$under" >/dev/null
            ;;
        cmake) cmake --install "$build" --prefix "$root/$under" >/dev/null ;;
    esac
    examples_are_good "$root/$under"
    if [ "$on_flag" = yes ]; then on_flag_works "$root/home/sysop"; fi
    expected=$before
    if [ -n "$added" ]; then
        [ -d "$root/$(dirname "$added")" ] || fail "$what: the install made no $(dirname "$added")"
        echo "another program's too" >"$root/$added"
        expected=$({
            echo "$before"
            path=$added
            while [ "$path" != . ]; do
                echo "./$path"
                path=$(dirname "$path")
            done
        } | sort -u)
    fi
    sh tools/uninstall.sh "$build" "$root/$under" >/dev/null
    after=$(cd "$root" && find . | sort)
    [ "$after" = "$expected" ] ||
        fail "$what, then make uninstall: the tree was to be $(echo $expected), it is $(echo $after)"
    rm -rf "$root"
done <"$prefix/tree-cases"

# An account that may not write into PREFIX is told so by make install and
# by make uninstall in one line before anything is built, and nothing is
# written. As root that is an account without privileges, in a directory it
# can reach: under TMPDIR where others may pass, else in /tmp. It runs each
# target in a copy of what they read before they may build, the Makefile and
# tools/, with a build directory of its own that must stay empty.
as_account() {
    if [ "$(id -u)" = 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
    else
        "$@"
    fi
}
reach=$(mktemp -d)
chmod 755 "$reach"
if ! as_account test -x "$reach"; then
    rmdir "$reach"
    reach=$(mktemp -d /tmp/make-install-test.XXXXXX)
    chmod 755 "$reach"
fi
trap 'rm -rf "$prefix" "$reach"' EXIT
mkdir "$reach/tree"
cp -R Makefile tools "$reach/tree/"
mkdir -m 777 "$reach/build"
mkdir -m 555 "$reach/locked"
for target in install uninstall; do
    for locked in "$reach/locked" "$reach/locked/opt/bbs"; do
        status=0
        said=$(as_account env -i PATH=/usr/bin:/bin HOME="$reach" make -C "$reach/tree" $target PREFIX="$locked" \
            BUILD="$reach/build" 2>&1 >/dev/null) || status=$?
        [ "$status" != 0 ] || fail "make $target PREFIX=$locked ended with 0"
        # make's own line of the failed step follows.
        [ "$(echo "$said" | grep -v '^make: \*\*\* ')" = "make $target: cannot write to $locked (run as root, or give PREFIX=\$HOME/.local)" ] ||
            fail "make $target PREFIX=$locked said: $said"
        [ -z "$(ls -A "$reach/build")" ] ||
            fail "make $target PREFIX=$locked built before it refused: $(ls -A "$reach/build")"
    done
done
[ -z "$(ls -A "$reach/locked")" ] || fail "make install wrote into a prefix it may not write"
# With DESTDIR the install goes into that staging tree, whatever PREFIX is,
# and lists no directories: a package's are its package manager's.
DESTDIR="$reach/stage" sh tools/install.sh "$build" /usr/local >/dev/null
[ -x "$reach/stage/usr/local/bin/callers" ] || fail "make install with DESTDIR wrote no bin/callers there"
[ ! -e "$reach/stage/usr/local/share/doc/bbs-bulletins/installed-directories" ] ||
    fail "make install with DESTDIR listed the directories it made"

echo "make install test: passed"

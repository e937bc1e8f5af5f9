#!/bin/sh
# make install and make uninstall into a prefix of the test's own, laid out
# as Debian's /usr/local is (bin/ and share/man/, no man1/): the four
# programs and their pages land in bin/ and share/man/man1/, run from there,
# and go again, leaving the prefix as it was, a file of the sysop's own
# included. The installed systemd unit names the installed callers, there
# and in a home's ~/.local. An account that may not write into PREFIX is
# refused in one line before anything is written.
#
#   sh tests/make_install_test.sh BUILD
set -e

cd "$(dirname "$0")/.."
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

# make install PREFIX=$HOME/.local, into a home of the test's own where
# nothing of the prefix is there yet.
home="$prefix/home/sysop"
mkdir -p "$home"
sh tools/install.sh "$build" "$home/.local" >/dev/null
examples_are_good "$home/.local"
sh tools/uninstall.sh "$build" "$home/.local" >/dev/null
left=$(find "$home/.local" ! -type d)
[ -z "$left" ] || fail "make uninstall left files in the home prefix: $left"
# An account that may not write into PREFIX is told so in one line, and
# nothing is written. As root that is an account without privileges, in a
# directory it can reach: under TMPDIR where others may pass, else in /tmp.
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
cp tools/install.sh "$reach/install.sh"
mkdir -m 555 "$reach/locked"
for locked in "$reach/locked" "$reach/locked/opt/bbs"; do
    status=0
    said=$(as_account sh "$reach/install.sh" "$build" "$locked" 2>&1 >/dev/null) || status=$?
    [ "$status" != 0 ] || fail "make install into $locked ended with 0"
    [ "$said" = "make install: cannot write to $locked (run as root, or give PREFIX=\$HOME/.local)" ] ||
        fail "make install into $locked said: $said"
done
[ -z "$(ls -A "$reach/locked")" ] || fail "make install wrote into a prefix it may not write"
# With DESTDIR the install goes into that staging tree, whatever PREFIX is.
DESTDIR="$reach/stage" sh tools/install.sh "$build" /usr/local >/dev/null
[ -x "$reach/stage/usr/local/bin/callers" ] || fail "make install with DESTDIR wrote no bin/callers there"

echo "make install test: passed"

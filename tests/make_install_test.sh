#!/bin/sh
# make install and make uninstall into a prefix of the test's own: the four
# programs and their pages land in bin/ and share/man/man1/, run from there,
# and go again, while a file that was there before stays.
#
#   sh tests/make_install_test.sh BUILD
set -e

cd "$(dirname "$0")/.."
build=${1:?usage: make_install_test.sh BUILD}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
mkdir -p "$prefix/bin"
echo "the sysop's own" >"$prefix/bin/mine"

fail() {
    echo "make install test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in callers zirmal zirbek bulletin-view; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
    [ -f "$prefix/share/man/man1/$program.1" ] || fail "share/man/man1/$program.1 is missing"
    "$prefix/bin/$program" --version | grep -q "^$program (bbs-bulletins) " || fail "$program --version"
done
# man finds zirbek's page through zirmal's, in an installed tree.
if command -v man >/dev/null 2>&1; then
    MANPATH="$prefix/share/man" man zirbek 2>/dev/null | grep -q "zirmal, zirbek" || fail "man zirbek does not show the page"
fi

sh tools/uninstall.sh "$build" "$prefix" >/dev/null
left=$(cd "$prefix" && find . ! -type d | sort)
[ "$left" = "./bin/mine" ] || fail "left after make uninstall: $left"
[ "$(cat "$prefix/bin/mine")" = "the sysop's own" ] || fail "bin/mine was changed"
echo "make install test: passed"

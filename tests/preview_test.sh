#!/bin/sh
# The README's picture lines, as written: the copy for the picture is a
# callers bulletin without its leading 0x05 and closing 0x01 and a top list
# as it is, and ansilove (where installed) draws it.
#
#   sh tests/preview_test.sh BUILD
set -e

cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: preview_test.sh BUILD}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "preview test: $*" >&2
    exit 1
}

copy_line=$(grep "^    LC_ALL=C sed '1s/" README.md | sed 's/^    //')
picture_line=$(grep "^    ansilove -o TODAY.png TODAY-picture.ans" README.md | sed 's/ *#.*//; s/^    //')
[ -n "$copy_line" ] || fail "no sed line in the README"
[ -n "$picture_line" ] || fail "no ansilove line in the README"

cp examples/bbs/* "$work/"
cd "$work"
"$build/bin/callers" -q 15 TODAY
"$build/bin/zirmal" -q 10
sh -c "$copy_line"
size=$(wc -c <TODAY.ans)
tail -c +2 TODAY.ans | head -c $((size - 2)) >expected.ans
[ "$(head -c 1 TODAY.ans | od -An -tx1 | tr -d ' ')" = 05 ] || fail "the bulletin does not begin with 0x05"
[ "$(tail -c 1 TODAY.ans | od -An -tx1 | tr -d ' ')" = 01 ] || fail "the bulletin does not end with 0x01"
cmp -s TODAY-picture.ans expected.ans || fail "the copy is not the bulletin without its first and last byte"

sh -c "$(echo "$copy_line" | sed 's/TODAY\.ans/ZIRMAL.ANS/; s/TODAY-picture\.ans/ZIRMAL-picture.ans/')"
cmp -s ZIRMAL-picture.ans ZIRMAL.ANS || fail "the copy of a top list is not the top list"

if command -v ansilove >/dev/null 2>&1; then
    sh -c "$picture_line" >/dev/null
    [ -s TODAY.png ] || fail "ansilove drew no picture"
fi

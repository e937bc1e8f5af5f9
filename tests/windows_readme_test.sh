#!/bin/sh
# The README.TXT of the Windows zip (packaging/windows/README.TXT) gives,
# under OPTIONS, one line to each option of the four programs and to no
# other, with its short form and its value as the usage texts spell them
# (they are made from the one table of options): "-o PATH, --output=PATH",
# "-q, --quiet", "--ascii[=PATH]". The line of an option that only
# bulletin-view takes says so. The usage texts are those of the programs
# built in BUILD/bin/.
#
#   sh tests/windows_readme_test.sh BUILD
set -e

cd "$(dirname "$0")/.."
bin=${1:?usage: windows_readme_test.sh BUILD}/bin
readme=packaging/windows/README.TXT

# An option line of --help, "  -o, --output=PATH   ..." or
# "      --ascii[=PATH] ...", as README.TXT spells it.
spellings_of() {
    "$bin/$1" --help | sed -n \
        -e 's/^  -\([A-Za-z]\), \(--[a-z-]*=\)\([A-Z]*\)\( .*\)*$/-\1 \3, \2\3/p' \
        -e 's/^  -\([A-Za-z]\), \(--[a-z-]*\)\( .*\)*$/-\1, \2/p' \
        -e 's/^      \(--[^ ]*\)\( .*\)*$/\1/p'
}
bulletin_options=$( (spellings_of callers && spellings_of zirmal && spellings_of zirbek) | sort -u)
viewer_only=$(spellings_of bulletin-view | while read -r option; do
    printf '%s\n' "$bulletin_options" | grep -q -x -F -e "$option" || echo "$option"
done)
if [ -z "$bulletin_options" ] || [ -z "$viewer_only" ]; then
    echo "windows readme test: no options read from the --help of $bin/" >&2
    exit 1
fi
expected=$(printf '%s\n%s\n' "$bulletin_options" "$viewer_only" | sort)

# The lines of the OPTIONS section that begin with an option: the option
# as written, then after two blanks or more what it does.
section=$(awk '/^OPTIONS\r?$/ { inside = 1; next } inside && /^[A-Z][A-Z '"'"']*\r?$/ { exit } inside' "$readme" | tr -d '\r')
rows=$(echo "$section" | grep -E '^  -' || true)
found=$(echo "$rows" | sed -E 's/^  ([^ ].*[^ ]|[^ ])  +.*$/\1/' | sort)

problems=""
[ "$found" = "$expected" ] || problems="its options are
$found
where the usage texts have
$expected"
while read -r option; do
    echo "$rows" | grep -F -e "  $option  " | grep -q -F bulletin-view ||
        problems="$problems
the line of $option does not say that bulletin-view alone takes it"
done <<END
$viewer_only
END
if [ -n "$problems" ]; then
    echo "windows readme test: $readme: $problems" >&2
    exit 1
fi
echo "windows readme test: passed"

#!/bin/sh
# make demo: runs callers, zirmal and zirbek on a copy of the sample BBS of
# examples/bbs/ in BUILD/demo/, shows each bulletin as a caller would see it
# (CP437 and ANSI turned into UTF-8 text and terminal colours), then each
# program's console and exit code. Each run writes the bulletin's web page
# beside it (--html); where ansilove is installed, a PNG picture too.
#
#   sh tools/demo.sh [BUILD]      BUILD relative to the source tree
#
# Ends with 1 when a program failed or changed a data file.
set -e

cd "$(dirname "$0")/.."
build=${1:-build}
[ -d "$build" ] || { echo "demo: no build directory $build; run make demo" >&2; exit 1; }
build=$(cd "$build" && pwd)
demo="$build/demo"
bulletin_view="$build/bin/bulletin-view"
programs="callers zirmal zirbek"
for tool in "$build/bin/callers" "$build/bin/zirmal" "$build/bin/zirbek" "$bulletin_view"; do
    [ -x "$tool" ] || { echo "demo: $tool is not built; run make demo" >&2; exit 1; }
done

rm -rf "$demo"
mkdir -p "$demo"
cp examples/bbs/* "$demo/"

arguments_of() {
    case $1 in
        callers) echo 15 ;;
        *) echo 10 ;;
    esac
}

# Each run writes the bulletin's web page too (--html), named as the
# bulletin with its extension made "htm" in the same case.
page_of() { bulletin_of "$1" | sed 's/\.Ans$/.Htm/; s/\.ANS$/.HTM/'; }

bulletin_of() {
    case $1 in
        callers) echo Vovazer.Ans ;;
        zirmal) echo ZIRMAL.ANS ;;
        zirbek) echo ZIRBEK.ANS ;;
    esac
}

# Each program runs in the demo directory as a sysop runs it in the board's
# directory. Its console (standard error), standard output and exit code
# are kept beside the bulletin.
for program in $programs; do
    status=0
    (cd "$demo" && "$build/bin/$program" --html "$(arguments_of "$program")" \
        >"$program.stdout" 2>"$program.console") || status=$?
    echo "$status" >"$demo/$program.status"
done

for program in $programs; do
    bulletin=$(bulletin_of "$program")
    printf '\n==== %s %s: %s ====\n' "$program" "$(arguments_of "$program")" "$bulletin"
    if [ -f "$demo/$bulletin" ]; then
        "$bulletin_view" "$demo/$bulletin"
    else
        echo "(no bulletin written)"
    fi
done

failed=0
for program in $programs; do
    status=$(cat "$demo/$program.status")
    [ "$status" = 0 ] || failed=1
    printf '\n%s\n' "---- console of $program $(arguments_of "$program") (exit code $status) ----"
    cat "$demo/$program.console" "$demo/$program.stdout"
done
printf '\n'

for file in examples/bbs/*; do
    if ! cmp -s "$file" "$demo/${file##*/}"; then
        echo "demo: ${file##*/} was changed by a run" >&2
        failed=1
    fi
done

# The picture leaves out the codes the BBS reads, callers' leading 0x05 and
# closing 0x01, which a caller never sees and ansilove would draw as glyphs.
if command -v ansilove >/dev/null 2>&1; then
    for program in $programs; do
        bulletin="$demo/$(bulletin_of "$program")"
        [ -f "$bulletin" ] || continue
        LC_ALL=C sed '1s/^\x05//; $s/\x01$//' "$bulletin" >"$demo/picture.ans"
        if ansilove -q -o "$bulletin.png" "$demo/picture.ans" >/dev/null 2>&1; then
            echo "Picture: $bulletin.png"
        else
            echo "demo: ansilove could not draw $bulletin" >&2
        fi
        rm -f "$demo/picture.ans"
    done
else
    echo "With Debian's ansilove installed, make demo also draws a PNG of each bulletin."
fi
for program in $programs; do
    if [ -f "$demo/$(page_of "$program")" ]; then echo "Web page: $demo/$(page_of "$program")"; fi
done
echo "Bulletins and consoles: $demo/"

exit "$failed"

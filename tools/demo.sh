#!/bin/sh
# Runs the programs on the sample BBS of examples/bbs/ in build/demo/ and
# shows each bulletin as a caller would see it, then each program's console.
set -e

build=${1:-build}
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp examples/bbs/* "$demo/"

show() {
    title=$1
    bulletin=$2
    console=$3
    printf '\n==== %s: %s ====\n' "$title" "$bulletin"
    "$build/tools/show_bulletin" "$demo/$bulletin"
    printf '\n---- console ----\n'
    cat "$console"
    if command -v ansilove >/dev/null 2>&1; then
        ansilove -q -o "$demo/$bulletin.png" "$demo/$bulletin" >/dev/null 2>&1 &&
            printf '(picture: %s)\n' "$demo/$bulletin.png"
    fi
}

run() {
    program=$1
    shift
    (cd "$demo" && "../bin/$program" "$@" 2>"$program.console") || true
}

run callers 15
show callers Vovazer.Ans "$demo/callers.console"
for program in zirmal zirbek; do
    if [ -x "$build/bin/$program" ]; then
        run "$program" 10
        bulletin=$(echo "$program" | tr a-z A-Z).ANS
        show "$program" "$bulletin" "$demo/$program.console"
    fi
done

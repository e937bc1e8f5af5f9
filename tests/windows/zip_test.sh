#!/bin/sh
# The zip of make windows-zip as a sysop gets it: unpacked into
# build-windows/zip-test/, it holds the expected files and no others, its
# texts are plain ASCII with CR LF line ends, and its callers.exe, zirmal.exe
# and zirbek.exe write under Wine on the sample board the bulletins that the
# Linux programs of build/bin/ write. Removes its directory when it ends.
#
#   sh tests/windows/zip_test.sh        (after make windows-zip)
set -e
cd "$(dirname "$0")/../.."
root=$PWD
export LC_ALL=C
# shellcheck source=tests/windows/wine_env.sh
. tests/windows/wine_env.sh

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt 2>/dev/null || true)
folder=bbs-bulletins-$version
zip=$root/build-windows/$folder-windows-x86_64.zip
if [ -z "$version" ] || [ ! -f "$zip" ]; then
    echo "zip_test: no zip of the Windows build in build-windows/; run make windows-zip" >&2
    exit 1
fi
texts="README.TXT LICENSE.TXT CALLERS.TXT ZIRMAL.TXT BULLETIN-VIEW.TXT"
programs="callers.exe zirmal.exe zirbek.exe bulletin-view.exe"
linux_bin=$root/build/bin
sample=$root/examples/bbs
work=$root/build-windows/zip-test
unpacked=$work/unpacked/$folder

find_wine_tools
if [ ! -x "$linux_bin/callers" ] || [ ! -x "$linux_bin/zirmal" ] || [ ! -x "$linux_bin/zirbek" ]; then
    make build
fi
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/tmp" "$work/windows" "$work/linux"
# Wine's server keeps its socket under TMPDIR: here, so that it goes too.
export TMPDIR="$work/tmp"
trap '"$wineserver" -k 2>/dev/null; rm -rf "$work"' EXIT
start_wineserver

passed=0
failed=0
check() {
    if [ -z "$2" ]; then
        passed=$((passed + 1))
        echo "ok - $1"
    else
        failed=$((failed + 1))
        echo "FAIL - $1"
        printf '%s\n' "$2" | sed 's/^/    /'
    fi
}

(cd "$work/unpacked" && cmake -E tar xf "$zip")

expected=$( (echo "$folder" && for name in $texts $programs; do echo "$folder/$name"; done) | sort)
found=$(cd "$work/unpacked" && find . ! -name . | sed 's|^\./||' | sort)
check "the zip holds $folder/ with the programs and texts, nothing else" \
    "$(if [ "$found" != "$expected" ]; then printf 'it holds:\n%s' "$found"; fi)"

# Every line printable ASCII and ended by CR LF, the last one too.
problems=$(for name in $texts; do
    text=$unpacked/$name
    [ -f "$text" ] || continue
    if ! awk '!/^[ -~]*\r$/ { exit 1 }' "$text" || [ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
        echo "$name: not plain ASCII lines ended by CR LF"
    fi
done)
check 'every text is plain ASCII with CR LF line ends only' "$problems"

problems=$(for name in $texts $programs; do
    [ "$name" = README.TXT ] || grep -q -F "$name" "$unpacked/README.TXT" 2>/dev/null || echo "no $name"
done)
check 'README.TXT names the programs and the other texts' "$problems"

problems=$(
    tr -d '\r' <"$unpacked/LICENSE.TXT" | cmp -s - LICENSE || echo "LICENSE.TXT is not LICENSE"
    for page in CALLERS ZIRMAL BULLETIN-VIEW; do
        head -n 1 "$unpacked/$page.TXT" | grep -q "^$page(1) " || echo "$page.TXT does not begin as its manual page"
    done
)
check 'LICENSE.TXT is the licence, and each manual its page' "$problems"

# The unpacked programs on one copy of the sample board, the Linux ones on
# another, each run with the environment of Wine alone.
cp "$sample"/* "$work/windows/"
cp "$sample"/* "$work/linux/"
for run in 'callers 15 Vovazer.Ans' 'zirmal 10 ZIRMAL.ANS' 'zirbek 10 ZIRBEK.ANS'; do
    # shellcheck disable=SC2086
    set -- $run
    windows_status=0
    (cd "$work/windows" && env -i HOME="$HOME" PATH=/usr/bin:/bin TMPDIR="$TMPDIR" WINEPREFIX="$WINEPREFIX" \
        WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$wine" "$unpacked/$1.exe" "$2" \
        >"$work/windows.out" 2>&1 </dev/null) || windows_status=$?
    linux_status=0
    (cd "$work/linux" && env -i HOME="$HOME" "$linux_bin/$1" "$2" >/dev/null 2>&1 </dev/null) || linux_status=$?
    problems=
    if [ "$windows_status" != 0 ] || [ "$linux_status" != 0 ]; then
        problems="exit code $windows_status under Wine, $linux_status on Linux
$(head -20 "$work/windows.out")"
    elif [ ! -s "$work/linux/$3" ] || ! cmp -s "$work/linux/$3" "$work/windows/$3"; then
        problems="$3 differs: $(cmp "$work/linux/$3" "$work/windows/$3" 2>&1 || true)"
    fi
    check "$1.exe $2 writes the $3 of the Linux $1" "$problems"
done

problems=$(
    listing=$( (ls -A "$sample" && echo Vovazer.Ans && echo ZIRMAL.ANS && echo ZIRBEK.ANS) | sort)
    [ "$(ls -A "$work/windows")" = "$listing" ] || echo "the board holds: $(ls -A "$work/windows" | tr '\n' ' ')"
    for file in "$sample"/*; do
        cmp -s "$file" "$work/windows/${file##*/}" || echo "${file##*/} changed"
    done
)
check 'the board keeps its files as they were and gets the bulletins alone' "$problems"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]

#!/bin/sh
# make windows-zip: packs the Windows programs of build-windows/bin/ for a
# sysop to unpack: the four .exe files, packaging/windows/README.TXT, the
# licence and the manual pages as plain text, the texts with CR LF line ends,
# in one folder bbs-bulletins-VERSION/ of
# build-windows/bbs-bulletins-VERSION-windows-x86_64.zip, whose path it
# prints. VERSION is the CMake project's, as the Windows build has it.
#
#   sh tools/windows/zip.sh        (after make windows)
set -e
cd "$(dirname "$0")/../.."

build=${BUILD_WINDOWS:-build-windows}
sh tools/ensure-deps.sh windows-zip

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$version" ]; then
    echo "windows-zip: $build is no configured Windows build; run make windows-zip" >&2
    exit 1
fi
folder=bbs-bulletins-$version
zip=$(cd "$build" && pwd)/$folder-windows-x86_64.zip
stage=$build/zip
rm -rf "$stage" "$zip"
mkdir -p "$stage/$folder"

# CR LF for Notepad and DOS editors, whatever ends the lines in git.
dos_text() { awk '{ sub(/\r$/, ""); printf "%s\r\n", $0 }' "$1" >"$stage/$folder/$2"; }

# The page as man shows it on an 80-column terminal, its tables through tbl,
# as plain ASCII: no colours or overstruck bold and underline (-c -b -u), and
# col -bx keeps the last of the glyphs still drawn by overstriking (a bullet
# is + and o) and writes blanks, not tabs.
manual_text() {
    groff -t -man -Tascii -rLL=78n -P-c -P-b -P-u "man/$1.1" >"$stage/page"
    col -bx <"$stage/page" >"$stage/page.txt"
    dos_text "$stage/page.txt" "$2"
}

for program in callers zirmal zirbek bulletin-view; do
    cp "$build/bin/$program.exe" "$stage/$folder/"
done
dos_text packaging/windows/README.TXT README.TXT
dos_text LICENSE LICENSE.TXT
manual_text callers CALLERS.TXT
# zirbek's page is zirmal's.
manual_text zirmal ZIRMAL.TXT
manual_text bulletin-view BULLETIN-VIEW.TXT

# README.TXT first, where a sysop looks.
set --
for name in README.TXT LICENSE.TXT callers.exe zirmal.exe zirbek.exe bulletin-view.exe CALLERS.TXT ZIRMAL.TXT \
    BULLETIN-VIEW.TXT; do
    set -- "$@" "$folder/$name"
done
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "$@")
rm -rf "$stage"
echo "$zip"

#!/bin/sh
# make uninstall: removes from PREFIX the files that make install (or
# cmake --install --prefix PREFIX) put there, and nothing else. The list is
# what an install of BUILD into PREFIX would write, made in a directory of
# its own. The directories that the install made, which it listed in
# share/doc/bbs-bulletins/installed-directories, go too when nothing is left
# in them; a directory that was there before the install stays.
#
#   sh tools/uninstall.sh BUILD PREFIX
set -e

build=${1:?usage: uninstall.sh BUILD PREFIX}
prefix=${2:?usage: uninstall.sh BUILD PREFIX}
made_list=$prefix/share/doc/bbs-bulletins/installed-directories
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
root=$stage$prefix

(cd "$root" && find . ! -type d) | while read -r file; do
    installed=$prefix/${file#./}
    if [ -e "$installed" ] || [ -L "$installed" ]; then
        rm -f "$installed"
        echo "Removed: $installed"
    fi
done

# Deepest first, so that a directory emptied by its own subdirectory's
# removal goes too. Without the list (an install of an earlier version)
# every directory stays: none is known to be the install's.
if [ -f "$made_list" ]; then
    made=$(LC_ALL=C sort -r "$made_list")
    rm -f "$made_list"
    echo "Removed: $made_list"
    echo "$made" | while read -r directory; do
        if [ -n "$directory" ] && [ -d "$directory" ] && [ -z "$(ls -A "$directory")" ]; then
            rmdir "$directory"
            echo "Removed: $directory/"
        fi
    done
fi

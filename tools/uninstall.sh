#!/bin/sh
# make uninstall: removes from PREFIX the files that make install put there,
# and nothing else. The list is what an install of BUILD into PREFIX would
# write, made in a directory of its own. A directory of that list goes too
# when nothing is left in it (share/man/man1, which make install may have
# made), but not the hierarchy's own: PREFIX, bin, share and share/man.
#
#   sh tools/uninstall.sh BUILD PREFIX
set -e

build=${1:?usage: uninstall.sh BUILD PREFIX}
prefix=${2:?usage: uninstall.sh BUILD PREFIX}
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
# removal goes too.
(cd "$root" && find . -mindepth 1 -type d | sort -r) | while read -r directory; do
    case ${directory#./} in
        bin | share | share/man) continue ;;
    esac
    installed=$prefix/${directory#./}
    if [ -d "$installed" ] && [ -z "$(ls -A "$installed")" ]; then
        rmdir "$installed"
        echo "Removed: $installed/"
    fi
done

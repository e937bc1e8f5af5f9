#!/bin/sh
# make uninstall: removes from PREFIX the files that make install put there,
# and nothing else. The list is what an install of BUILD into PREFIX would
# write, made in a directory of its own; directories stay, since others may
# have made them before (Debian's /usr/local/share/man/man1).
#
#   sh tools/uninstall.sh BUILD PREFIX
set -e

build=${1:?usage: uninstall.sh BUILD PREFIX}
prefix=${2:?usage: uninstall.sh BUILD PREFIX}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$stage" && find . ! -type d) | while read -r file; do
    installed=${file#.}
    if [ -e "$installed" ] || [ -L "$installed" ]; then
        rm -f "$installed"
        echo "Removed: $installed"
    fi
done

#!/bin/sh
# make install: installs BUILD into PREFIX with cmake --install. An account
# that may not write where the files go (an ordinary one and /usr/local) is
# told so in one line before anything is written, instead of CMake's raw
# "Permission denied" halfway through; with --check that is all it does, so
# that make install and make uninstall refuse before they build (TARGET
# names which of them in that line, install when it is not given). With
# DESTDIR set (a package's staging tree) the install goes there and
# nothing is asked.
#
#   sh tools/install.sh BUILD PREFIX
#   sh tools/install.sh --check PREFIX [TARGET]
set -e

usage="usage: install.sh BUILD PREFIX | --check PREFIX [TARGET]"
build=${1:?$usage}
prefix=${2:?$usage}
target=install
if [ "$build" = --check ]; then
    build=""
    target=${3:-install}
fi

# The directory of PATH, or the nearest one above it that is there: the one
# the install writes into or makes PATH in.
existing_above() {
    directory=$1
    while [ ! -d "$directory" ] && [ "$directory" != / ] && [ "$directory" != . ]; do
        directory=$(dirname "$directory")
    done
    echo "$directory"
}

# Where under PREFIX the install puts files (tests/make_install_test.sh
# holds this list to what it installs).
directories="bin share/man/man1 share/doc/bbs-bulletins share/doc/bbs-bulletins/examples share/bash-completion/completions"

if [ -z "${DESTDIR:-}" ]; then
    for directory in $directories; do
        if [ ! -w "$(existing_above "$prefix/$directory")" ]; then
            echo "make $target: cannot write to $prefix (run as root, or give PREFIX=\$HOME/.local)" >&2
            exit 1
        fi
    done
fi
[ -z "$build" ] || exec cmake --install "$build" --prefix "$prefix"

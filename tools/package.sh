#!/bin/sh
# make package: builds the Debian package of the programs and their manual
# pages with CPack in the build directory, and prints the package's path.
# MAINTAINER, when set, is the package's Maintainer in place of the
# project's address: it is given to this cpack run alone, and no later
# package or build keeps it.
#
#   [MAINTAINER='Name <address>'] sh tools/package.sh [BUILD]
set -e

build=${1:-build}
if [ ! -f "$build/CPackConfig.cmake" ]; then
    echo "package: $build is not a configured build directory; run make package" >&2
    exit 1
fi
if ! command -v dpkg-deb >/dev/null 2>&1; then
    echo "package: CPack needs dpkg-deb to build a Debian package (Debian's dpkg)" >&2
    exit 1
fi

set --
if [ -n "${MAINTAINER:-}" ]; then
    set -- -D "CPACK_DEBIAN_PACKAGE_MAINTAINER=$MAINTAINER" -D "CPACK_PACKAGE_CONTACT=$MAINTAINER"
fi
cd "$build"
rm -f package/*.deb
if ! cpack -G DEB "$@" >package.log 2>&1; then
    cat package.log >&2
    echo "package: cpack failed" >&2
    exit 1
fi
set -- package/*.deb
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    cat package.log >&2
    echo "package: cpack wrote no single .deb into $build/package/" >&2
    exit 1
fi
echo "$(pwd)/$1"

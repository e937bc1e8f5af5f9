#!/bin/sh
# Makes sure that a make target has what it needs, and asks for no more:
#
#   build    make, make demo, make install: a C++20 compiler, CMake and make
#   package  make package: those and dpkg-deb (Debian's dpkg)
#   check    make check: those and GoogleTest (libgtest-dev); groff is
#            optional: without it the manual-page tests are skipped
#
# As root on Debian it installs what is missing with apt-get; anywhere else
# it names the packages to install and ends with 1.
#
#   sh tools/ensure-deps.sh [build|package|check]
set -e

target=${1:-build}
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v make >/dev/null 2>&1 || missing="$missing make"
command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || missing="$missing g++"
case $target in
    build) ;;
    package)
        command -v dpkg-deb >/dev/null 2>&1 || missing="$missing dpkg"
        ;;
    check)
        if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then
            missing="$missing libgtest-dev"
        fi
        ;;
    *)
        echo "ensure-deps: no such target: $target (build, package or check)" >&2
        exit 2
        ;;
esac
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    # A machine's package lists may be old or missing: fetch them only then.
    apt-get install -y -qq $missing >/dev/null 2>&1 ||
        { apt-get update -qq && apt-get install -y -qq $missing >/dev/null; }
    exit 0
fi

case $target in
    build) echo "The build needs:$missing" >&2 ;;
    package) echo "The Debian package needs:$missing" >&2 ;;
    check) echo "The tests need:$missing" >&2 ;;
esac
echo "On Debian or Ubuntu: sudo apt-get install$missing" >&2
exit 1

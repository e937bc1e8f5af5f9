#!/bin/sh
# Makes sure that a target has what it needs, and asks for no more; every
# script that needs something installed asks here:
#
#   build    make, make demo, make install: a C++20 compiler, CMake and make
#   package  make package: those and dpkg-deb (Debian's dpkg)
#   gtest    make check, when CMake finds no GoogleTest: libgtest-dev; groff
#            is optional: without it the manual-page tests are skipped
#   windows  make windows: CMake, make and the mingw-w64 cross compiler
#   windows-zip  make windows-zip: CMake and the cross compiler, and groff
#            and col (Debian's bsdextrautils) for the manual pages as text
#   wine     make check-windows: Wine, to run the Windows programs
#   fuzz     make fuzz: CMake, make and clang with its libFuzzer runtime
#   ci       .ci/run: groff for the manual pages, dpkg-dev and lintian for
#            the package's tests, ansilove for the README's pictures and
#            chromium to render the web pages
#
# As root on Debian it installs what is missing with apt-get; anywhere else
# it names the packages to install and ends with 1.
#
#   sh tools/ensure-deps.sh [build|package|gtest|windows|windows-zip|wine|fuzz|ci]
set -e

target=${1:-build}
missing=""

# need PACKAGE TEST...: PACKAGE is missing unless the command TEST... succeeds;
# a package named for two reasons is asked for once.
need() {
    package=$1
    shift
    "$@" >/dev/null 2>&1 && return 0
    case " $missing " in
        *" $package "*) ;;
        *) missing="$missing $package" ;;
    esac
}
have() { command -v "$1"; }
have_any() {
    for candidate in "$@"; do command -v "$candidate" && return 0; done
    return 1
}
have_fuzzer_runtime() {
    for lib in /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a; do [ -f "$lib" ] && return 0; done
    return 1
}
native_build() {
    need cmake have cmake
    need make have make
    need g++ have_any c++ g++
}
cross_compiler() {
    need g++-mingw-w64-x86-64-posix have_any x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-win32 \
        x86_64-w64-mingw32-g++
}

case $target in
    build) native_build ;;
    package)
        native_build
        need dpkg have dpkg-deb
        ;;
    gtest) missing=" libgtest-dev" ;;
    windows)
        need cmake have cmake
        need make have make
        cross_compiler
        ;;
    windows-zip)
        need cmake have cmake
        cross_compiler
        need groff have groff
        need bsdextrautils have col
        ;;
    wine) need "wine64 wine" have_any wine64 /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64 wine ;;
    fuzz)
        need cmake have cmake
        need make have make
        need clang have clang++
        need clang have_fuzzer_runtime
        ;;
    ci)
        need groff have groff
        need dpkg-dev have dpkg-shlibdeps
        need lintian have lintian
        need ansilove have ansilove
        need chromium have chromium
        ;;
    *)
        echo "ensure-deps: no such target: $target (build, package, gtest, windows, windows-zip, wine, fuzz or ci)" >&2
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
    gtest) echo "The tests need:$missing" >&2 ;;
    windows) echo "The Windows build needs:$missing" >&2 ;;
    windows-zip) echo "The Windows zip needs:$missing" >&2 ;;
    wine) echo "The Windows tests need:$missing" >&2 ;;
    fuzz) echo "Fuzzing needs:$missing" >&2 ;;
    ci) echo "CI needs:$missing" >&2 ;;
esac
echo "On Debian or Ubuntu: sudo apt-get install$missing" >&2
exit 1

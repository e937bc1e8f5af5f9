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
#   cross-ARCH  make check-cross ARCH=arm64|armhf|s390x: CMake, make, the
#            cross compiler, GoogleTest's sources and qemu-user, with
#            binfmt_misc set up to run the port's programs (as root);
#            make package ARCH=...: the cross compiler and dpkg-deb
#   fuzz     make fuzz: CMake, make and clang with its libFuzzer runtime
#   ci       .ci/run: clang-format for the layout, groff for the manual pages, dpkg-dev and lintian for
#            the package's tests, systemd for systemd-analyze to verify the
#            installed unit, logrotate to read the example rule,
#            bash-completion to load the completion as a shell does, ansilove
#            for the README's pictures and
#            chromium to render the web pages
#
# As root on Debian it installs what is missing with apt-get; anywhere else
# it names the packages to install and ends with 1. With --list it only
# prints what is missing, on one line (nothing when nothing is), and ends
# with 0.
#
#   sh tools/ensure-deps.sh [--list] [build|package|gtest|windows|windows-zip|wine|fuzz|ci|cross-ARCH|package-ARCH]
set -e

list_only=no
if [ "${1:-}" = --list ]; then
    list_only=yes
    shift
fi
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
# shellcheck source=tools/ports.sh
. "$(dirname "$0")/ports.sh"
port_compiler() { need "g++-$(port_triplet "$1")" have "$(port_triplet "$1")-g++"; }
# update-binfmts and logrotate lie in /usr/sbin, off the PATH of an
# ordinary account.
update_binfmts() { have_any update-binfmts /usr/sbin/update-binfmts /sbin/update-binfmts; }
# Each program of the port runs under qemu, started by the kernel itself:
# the tests start the programs as a sysop's shell does.
binfmt_ready() {
    entry=/proc/sys/fs/binfmt_misc/qemu-$(port_qemu "$1")
    [ -f "$entry" ] && grep -q '^enabled' "$entry"
}
set_up_binfmt() {
    binfmt_ready "$1" && return 0
    qemu=qemu-$(port_qemu "$1")
    if [ "$(id -u)" != 0 ]; then
        echo "The $1 programs cannot run here: binfmt_misc runs no $qemu yet." >&2
        echo "As root: sh tools/ensure-deps.sh cross-$1" >&2
        exit 1
    fi
    [ -f /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    # Debian 12's qemu-user-static gives its formats to systemd's binfmt.d
    # only, which nothing reads where systemd does not run: the line is
    # registered as systemd-binfmt would register it. update-binfmts's own
    # words are kept for the failure line, should that fail too.
    said=""
    if ! said=$("$(update_binfmts)" --enable "$qemu" 2>&1) && [ -f "/usr/lib/binfmt.d/$qemu.conf" ]; then
        grep -v -e '^[#;]' -e '^$' "/usr/lib/binfmt.d/$qemu.conf" >/proc/sys/fs/binfmt_misc/register
    fi
    binfmt_ready "$1" || {
        said=$(printf '%s' "$said" | tr '\n' ' ')
        echo "ensure-deps: $qemu could not be set up in binfmt_misc${said:+: $said}" >&2
        exit 1
    }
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
        need clang-format have clang-format
        need groff have groff
        need dpkg-dev have dpkg-shlibdeps
        need lintian have lintian
        need systemd have systemd-analyze
        need logrotate have_any logrotate /usr/sbin/logrotate /sbin/logrotate
        need bash-completion test -f /usr/share/bash-completion/bash_completion
        need ansilove have ansilove
        need chromium have chromium
        ;;
    cross-*)
        port=${target#cross-}
        port_triplet "$port" >/dev/null || { echo "ensure-deps: no such port: $port (arm64, armhf or s390x)" >&2; exit 2; }
        need cmake have cmake
        need make have make
        port_compiler "$port"
        need googletest test -f /usr/src/googletest/CMakeLists.txt
        need qemu-user-static have "qemu-$(port_qemu "$port")-static"
        need binfmt-support update_binfmts
        ;;
    package-*)
        port=${target#package-}
        port_triplet "$port" >/dev/null || { echo "ensure-deps: no such port: $port (arm64, armhf or s390x)" >&2; exit 2; }
        native_build
        need dpkg have dpkg-deb
        port_compiler "$port"
        ;;
    *)
        echo "ensure-deps: no such target: $target (build, package, gtest, windows, windows-zip, wine, fuzz, ci, cross-ARCH or package-ARCH)" >&2
        exit 2
        ;;
esac
if [ "$list_only" = yes ]; then
    [ -z "$missing" ] || echo "${missing# }"
    exit 0
fi
case $target in
    cross-*) [ -n "$missing" ] || { set_up_binfmt "$port"; exit 0; } ;;
esac
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    # A machine's package lists may be old or missing: fetch them only then.
    apt-get install -y -qq $missing >/dev/null 2>&1 ||
        { apt-get update -qq && apt-get install -y -qq $missing >/dev/null; }
    case $target in
        cross-*) set_up_binfmt "$port" ;;
    esac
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
    cross-*) echo "The $port tests need:$missing" >&2 ;;
    package-*) echo "The $port package needs:$missing" >&2 ;;
esac
echo "On Debian or Ubuntu: sudo apt-get install$missing" >&2
exit 1

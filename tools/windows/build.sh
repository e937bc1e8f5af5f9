#!/bin/sh
# Cross-builds callers.exe, zirmal.exe and zirbek.exe into build-windows/bin/
# with Debian's mingw-w64. As root on Debian it installs the compiler when it
# is missing; anywhere else it says what to install.
set -e
cd "$(dirname "$0")/../.."

build=${BUILD_WINDOWS:-build-windows}
jobs=$(nproc 2>/dev/null || echo 2)

have_compiler() {
    for suffix in -posix -win32 ""; do
        command -v "x86_64-w64-mingw32-g++$suffix" >/dev/null 2>&1 && return 0
    done
    return 1
}

missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v make >/dev/null 2>&1 || missing="$missing make"
have_compiler || missing="$missing g++-mingw-w64-x86-64-posix"
if [ -n "$missing" ]; then
    if [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
        echo "Installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq $missing >/dev/null
    else
        echo "The Windows build needs:$missing" >&2
        echo "On Debian or Ubuntu: sudo apt-get install$missing" >&2
        exit 1
    fi
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBULLETINS_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
for program in callers zirmal zirbek bulletin-view; do
    test -f "$build/bin/$program.exe"
done
echo "Windows programs: $build/bin/callers.exe $build/bin/zirmal.exe $build/bin/zirbek.exe $build/bin/bulletin-view.exe"

#!/bin/sh
# Cross-builds callers.exe, zirmal.exe, zirbek.exe and bulletin-view.exe
# into build-windows/bin/ with Debian's mingw-w64. As root on Debian it
# installs the compiler when it is missing; anywhere else it says what to
# install.
set -e
cd "$(dirname "$0")/../.."

build=${BUILD_WINDOWS:-build-windows}
jobs=$(nproc 2>/dev/null || echo 2)

sh tools/ensure-deps.sh windows

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBULLETINS_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
for program in callers zirmal zirbek bulletin-view; do
    test -f "$build/bin/$program.exe"
done
echo "Windows programs: $build/bin/callers.exe $build/bin/zirmal.exe $build/bin/zirbek.exe $build/bin/bulletin-view.exe"

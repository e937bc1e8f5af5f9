#!/bin/sh
# make check-cross ARCH=arm64|armhf|s390x: cross-builds the programs and
# every test for a Debian port with Debian's cross compiler, GoogleTest
# built from its sources for that port, and runs ctest on this machine,
# each program of the port under qemu through binfmt_misc. As root on Debian
# it installs what it needs and sets up binfmt_misc.
#
#   sh tools/check-cross.sh ARCH [BUILD]
set -e
cd "$(dirname "$0")/.."

arch=${1:?usage: check-cross.sh arm64|armhf|s390x [BUILD]}
case $arch in
    arm64 | armhf | s390x) ;;
    *)
        echo "check-cross: no such port: $arch (arm64, armhf or s390x)" >&2
        exit 2
        ;;
esac
build=${2:-build-cross-$arch}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
toolchain=$PWD/cmake/linux-$arch.cmake

sh tools/ensure-deps.sh build
sh tools/ensure-deps.sh "cross-$arch"

# GoogleTest for the port, built once into the build directory.
gtest=$PWD/$build/googletest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    echo "check-cross: building GoogleTest for $arch"
    cmake -S /usr/src/googletest -B "$build/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
    cmake --build "$build/googletest-build" -j "$jobs" >/dev/null
    cmake --install "$build/googletest-build" >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBULLETINS_RUN_HERE=ON -DCMAKE_BUILD_TYPE=Release \
    -DBULLETINS_TESTS=ON -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
if ! grep -q '^BULLETINS_WITH_TESTS:INTERNAL=ON$' "$build/CMakeCache.txt"; then
    echo "check-cross: CMake does not find the GoogleTest built for $arch in $gtest" >&2
    exit 1
fi
cmake --build "$build" -j "$jobs"
echo "check-cross: the $arch tests under qemu"
status=0
(cd "$build" && ctest --output-on-failure --no-tests=error -j "$jobs") || status=$?
sh tools/skipped_tests.sh "$build"
# The same bytes as this machine's own programs write.
native=${NATIVE_BUILD:-build}
sh tools/build.sh --quiet "$native"
sh tests/cross_output_test.sh "$native/bin" "$build/bin" || status=1
exit "$status"

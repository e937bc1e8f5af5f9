# Cross-building for Debian's arm64 port: a Raspberry Pi 3, 4 or 5 with a 64-bit system:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-arm64.cmake
# make check-cross ARCH=arm64 and make package ARCH=arm64 use it.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BULLETINS_CROSS_TRIPLET aarch64-linux-gnu)
set(BULLETINS_DEBIAN_ARCHITECTURE arm64)
set(BULLETINS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Cross-building for Debian's armhf port: the 32-bit systems of the Raspberry Pi 2 and later:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake
# make check-cross ARCH=armhf and make package ARCH=armhf use it.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(BULLETINS_CROSS_TRIPLET arm-linux-gnueabihf)
set(BULLETINS_DEBIAN_ARCHITECTURE armhf)
set(BULLETINS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Cross-building for Debian's s390x port: big-endian, the sharpest test of the byte decoding:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/linux-s390x.cmake
# make check-cross ARCH=s390x and make package ARCH=s390x use it.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(BULLETINS_CROSS_TRIPLET s390x-linux-gnu)
set(BULLETINS_DEBIAN_ARCHITECTURE s390x)
set(BULLETINS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

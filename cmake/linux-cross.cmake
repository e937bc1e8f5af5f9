# What the toolchain files of the Linux ports share (linux-arm64.cmake,
# linux-armhf.cmake, linux-s390x.cmake), each of which names its
# BULLETINS_CROSS_TRIPLET, its Debian architecture and its qemu, and then
# includes this file. Debian's cross compilers (g++-TRIPLET) bring the
# target's C library into /usr/TRIPLET.
#
# With -DBULLETINS_RUN_HERE=ON the programs and tests are made to run on
# this machine under qemu (make check-cross): their loader and libraries are
# the cross toolchain's, found by their absolute paths, so that qemu needs no
# prefix of its own (its -L would turn the programs' open of "/" into one of
# the prefix). The programs of a package are built without it.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_CXX_COMPILER NAMES ${BULLETINS_CROSS_TRIPLET}-g++ REQUIRED)
set(bulletins_sysroot /usr/${BULLETINS_CROSS_TRIPLET})

list(APPEND CMAKE_FIND_ROOT_PATH ${bulletins_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Architecture field of the Debian package.
set(BULLETINS_DEBIAN_ARCHITECTURE ${BULLETINS_DEBIAN_ARCHITECTURE} CACHE INTERNAL "")

if(BULLETINS_RUN_HERE)
  file(GLOB bulletins_loader ${bulletins_sysroot}/lib/ld-linux*.so.* ${bulletins_sysroot}/lib/ld64.so.*)
  if(NOT bulletins_loader)
    message(FATAL_ERROR "no loader in ${bulletins_sysroot}/lib: is g++-${BULLETINS_CROSS_TRIPLET} installed?")
  endif()
  list(GET bulletins_loader 0 bulletins_loader)
  # An RPATH, not a RUNPATH: the libraries' own libraries (libstdc++'s libm)
  # are found there too.
  set(bulletins_library_path "-Wl,--disable-new-dtags -Wl,-rpath,${bulletins_sysroot}/lib")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--dynamic-linker=${bulletins_loader} ${bulletins_library_path}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT ${bulletins_library_path})
  set(CMAKE_MODULE_LINKER_FLAGS_INIT ${bulletins_library_path})
  find_program(CMAKE_CROSSCOMPILING_EMULATOR NAMES ${BULLETINS_QEMU}-static ${BULLETINS_QEMU} REQUIRED)
endif()

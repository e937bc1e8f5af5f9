# The Debian package of the programs and their manual pages, built by CPack
# (make package, which runs tools/package.sh); lintian finds nothing to say
# about it, its informational and pedantic tags included, but for the
# overrides of packaging/lintian-overrides (tests/package_test.sh checks
# that).
# The project's address, the upstream contact of the copyright file and the
# package's Maintainer unless make package is given another (MAINTAINER,
# handed to cpack alone by tools/package.sh, so that no later build keeps it).
set(BULLETINS_PACKAGE_MAINTAINER "BBS Bulletins Developers <bbs-bulletins@example.org>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bbs-bulletins)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${BULLETINS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "bulletins for DOS BBSes: last callers, top uploaders and downloaders")
set(CPACK_PACKAGE_DESCRIPTION
    "Three small programs for sysops who run a DOS bulletin-board system, today
mostly in DOSBox or DOSEMU. Each reads the board's data files, never changes
them, and writes an ANSI bulletin in CP437 that the board shows its callers:
callers the last callers of an EVL 0.80+ board, zirmal and zirbek the top
uploaders and the top downloaders of a PC Express v1.0+ board. bulletin-view
shows a bulletin in a UTF-8 terminal as a caller would see it.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BULLETINS_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A port's package, cross-built with its toolchain file, names that port.
if(BULLETINS_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${BULLETINS_DEBIAN_ARCHITECTURE})
endif()
# The libraries the programs link, with their versions, where dpkg-shlibdeps
# (Debian's dpkg-dev) can tell them; the plain names otherwise.
find_program(BULLETINS_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BULLETINS_DEBIAN_ARCHITECTURE)
  set(CPACK_BULLETINS_OBJDUMP ${CMAKE_OBJDUMP})
  foreach(program IN ITEMS callers zirmal zirbek bulletin-view)
    list(APPEND CPACK_BULLETINS_PORT_PROGRAMS ${CMAKE_BINARY_DIR}/bin/${program})
  endforeach()
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/port-depends.cmake)
elseif(BULLETINS_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Version 0.1.0-1, the first package of 0.1.0: with a Debian revision the
# package's changelog is Debian's changelog.Debian.gz, made from NEWS.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

# Debian's doc directory holds the licence in Debian's machine-readable
# copyright format, made here from LICENSE: its copyright line, and its terms
# indented by a blank with " ." for an empty line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE has no copyright line followed by the licence's terms")
endif()
set(BULLETINS_COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " BULLETINS_LICENCE_TERMS " ${terms}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/package/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# Compressed manual pages and the doc directory (the copyright file, the
# Debian changelog and NEWS) in the package only; the installed tree keeps
# its pages plain.
set(CPACK_BULLETINS_COPYRIGHT ${CMAKE_BINARY_DIR}/package/copyright)
# The Debian changelog is made from NEWS when the package is made, so that
# the two never tell different stories.
set(CPACK_BULLETINS_NEWS ${PROJECT_SOURCE_DIR}/NEWS)
set(CPACK_BULLETINS_CHANGELOG_SCRIPT ${PROJECT_SOURCE_DIR}/tools/debian-changelog.sh)
set(CPACK_BULLETINS_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides)
set(CPACK_BULLETINS_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-layout.cmake)

include(CPack)

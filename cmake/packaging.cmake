# The Debian package of the programs and their manual pages, built by CPack
# (make package, which runs tools/package.sh).
set(BULLETINS_PACKAGE_MAINTAINER "BBS Bulletins Developers <bbs-bulletins@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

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
uploaders and the top downloaders of a PC Express v1.0+ board.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BULLETINS_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, with their versions, where dpkg-shlibdeps
# (Debian's dpkg-dev) can tell them; the plain names otherwise.
find_program(BULLETINS_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BULLETINS_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Debian keeps manual pages compressed; the installed tree keeps them plain.
set(BULLETINS_COMPRESS_PAGES ${CMAKE_BINARY_DIR}/package/compress-manual-pages.cmake)
file(WRITE ${BULLETINS_COMPRESS_PAGES} [=[
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9 -n -f "${page}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${BULLETINS_COMPRESS_PAGES})

include(CPack)

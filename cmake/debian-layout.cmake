# Run by CPack on the package's tree, after the install into it and before
# the package is made (CPACK_PRE_BUILD_SCRIPTS): what Debian asks of a package
# beyond what make install leaves. The programs lose the compiler's comment,
# the manual pages are compressed (and a
# page of another name for a program made a link), the doc
# directory gets the copyright file, NEWS and the Debian changelog made from
# it, both compressed, the README is compressed, and lintian gets its
# overrides.
# gzip -9n: the most compression, and no file name or time in the header, so
# that the same sources give the same package.

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

function(compress file)
  execute_process(COMMAND gzip -9 -n -f "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

# A page that only points to another (".so man1/zirmal.1") becomes a link to
# that page, as Debian asks.
file(GLOB pages "${root}/share/man/man1/*.1")
foreach(page IN LISTS pages)
  file(READ "${page}" text)
  if(text MATCHES "^\\.so man1/([^\n]+)\n$")
    file(REMOVE "${page}")
    file(CREATE_LINK "${CMAKE_MATCH_1}.gz" "${page}.gz" SYMBOLIC)
  else()
    compress("${page}")
  endif()
endforeach()

function(place source target)
  configure_file("${source}" "${target}" COPYONLY FILE_PERMISSIONS ${readable})
endfunction()

place("${CPACK_BULLETINS_COPYRIGHT}" "${doc}/copyright")
execute_process(
  COMMAND sh "${CPACK_BULLETINS_CHANGELOG_SCRIPT}" "${CPACK_BULLETINS_NEWS}" "${CPACK_PACKAGE_NAME}"
          "${CPACK_PACKAGE_VERSION}" "${CPACK_DEBIAN_PACKAGE_RELEASE}" "${CPACK_DEBIAN_PACKAGE_MAINTAINER}"
  OUTPUT_FILE "${doc}/changelog.Debian" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Debian changelog could not be made from ${CPACK_BULLETINS_NEWS}")
endif()
file(CHMOD "${doc}/changelog.Debian" PERMISSIONS ${readable})
compress("${doc}/changelog.Debian")
place("${CPACK_BULLETINS_NEWS}" "${doc}/NEWS")
compress("${doc}/NEWS")
compress("${doc}/README.md")
place("${CPACK_BULLETINS_LINTIAN_OVERRIDES}" "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")

# The compiler's name and version in each program (.comment) is of no use to
# a sysop; Debian's own packages go without it. The build's own objcopy
# knows the programs of a port.
file(GLOB programs "${root}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_BULLETINS_OBJCOPY}" --remove-section=.comment "${program}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CPACK_BULLETINS_OBJCOPY} --remove-section=.comment ${program} failed")
  endif()
endforeach()

# Every directory 0755, whatever the umask of the build was.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                      WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

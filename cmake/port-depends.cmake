# Read by CPack as it starts the package of a Debian port that was
# cross-built (CPACK_PROJECT_CONFIG_FILE), where dpkg-shlibdeps knows only
# the cross toolchain's own packages. The programs carry the C++ runtime in
# them and need the C library alone: from the newest version whose symbols
# they use, as dpkg-shlibdeps says of the native package.
set(newest "")
foreach(program IN LISTS CPACK_BULLETINS_PORT_PROGRAMS)
  execute_process(COMMAND "${CPACK_BULLETINS_OBJDUMP}" -T "${program}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CPACK_BULLETINS_OBJDUMP} -T ${program} failed")
  endif()
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9.]+" versions "${symbols}")
  foreach(version IN LISTS versions)
    string(REPLACE "GLIBC_" "" version "${version}")
    if(newest STREQUAL "" OR version VERSION_GREATER newest)
      set(newest "${version}")
    endif()
  endforeach()
endforeach()
if(newest STREQUAL "")
  message(FATAL_ERROR "no version of the C library found in ${CPACK_BULLETINS_PORT_PROGRAMS}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")

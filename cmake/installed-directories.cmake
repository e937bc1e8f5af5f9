# Run by cmake --install twice (install(CODE) in CMakeLists.txt): before
# any file is installed, to note which directories on the way to the
# install's own are not there yet; and last, to add those the install made
# to the list that make uninstall reads (tools/uninstall.sh), which removes
# them again once they are empty, and no directory that was there before. An
# install into a staging tree (DESTDIR: the package's, make uninstall's own)
# keeps no list: the package manager owns its directories.
#
#   bulletins_directories_step  "before" or "after"
#   bulletins_directories       the directories that receive files, relative to the prefix
#   bulletins_directories_list  the list's file, relative to the prefix: one directory a line

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()

if(bulletins_directories_step STREQUAL "before")
  # Kept for the second step: both run in the one cmake --install.
  set(bulletins_directories_missing)
  foreach(directory IN LISTS bulletins_directories)
    get_filename_component(directory "${directory}" ABSOLUTE BASE_DIR "${CMAKE_INSTALL_PREFIX}")
    while(NOT IS_DIRECTORY "${directory}")
      list(APPEND bulletins_directories_missing "${directory}")
      get_filename_component(directory "${directory}" DIRECTORY)
    endwhile()
  endforeach()
  return()
endif()

set(bulletins_list "${CMAKE_INSTALL_PREFIX}/${bulletins_directories_list}")
# An install over an earlier one adds to its list: what that one made is
# still the install's.
set(bulletins_made)
if(EXISTS "${bulletins_list}")
  file(STRINGS "${bulletins_list}" bulletins_made)
endif()
foreach(directory IN LISTS bulletins_directories_missing)
  if(IS_DIRECTORY "${directory}")
    list(APPEND bulletins_made "${directory}")
  endif()
endforeach()
list(REMOVE_DUPLICATES bulletins_made)
list(SORT bulletins_made)
list(TRANSFORM bulletins_made APPEND "\n")
list(JOIN bulletins_made "" bulletins_text)
message(STATUS "Installing: ${bulletins_list}")
file(WRITE "${bulletins_list}" "${bulletins_text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${bulletins_list}")

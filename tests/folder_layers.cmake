# Each source folder uses only the folders before it in this list, so that
# a reader can take the house in from the bottom up: the system's
# primitives, text and screens, the run's endings, records, options, the
# bulletin, the watch, the programs, and the code that writes boards for
# the tests, the bench and the sample. Run by ctest as a script (cmake -DSOURCE=... -P folder_layers.cmake).
cmake_minimum_required(VERSION 3.20)
set(layers platform text ending bbsdata options bulletin watch program "callers toplist viewer" boards)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_test(NAME folder_layers COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_FILE})
  return()
endif()

set(allowed)
set(problems)
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    file(GLOB sources ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cc)
    foreach(source IN LISTS sources)
      file(STRINGS ${source} includes REGEX "^#include \"[a-z_]+/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" used "${line}")
        if(NOT used STREQUAL folder AND NOT used IN_LIST allowed)
          list(APPEND problems "${folder}/ uses ${used}/: ${source}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(APPEND allowed ${folders})
endforeach()
if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()

# The manual pages render without a single groff warning, on the devices
# that man(1) uses: the default one, a UTF-8 terminal and an ASCII one. Their
# tables go through tbl first, as man runs it on a page that begins '\" t.
#
# Included from man/CMakeLists.txt, it registers one test per page; run by
# ctest as a script (cmake -DPAGE=... -P manpages.cmake), it checks a page.
# Without groff the tests are skipped.

set(manpage_skip_text "groff is not installed: manual page not checked")

if(NOT CMAKE_SCRIPT_MODE_FILE)
  foreach(page IN LISTS BULLETINS_MANUAL_PAGES)
    add_test(NAME manpage_${page}
             COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/${page}
                     -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(manpage_${page} PROPERTIES SKIP_REGULAR_EXPRESSION "${manpage_skip_text}")
  endforeach()
  return()
endif()

# A page of another name for the same program is one ".so" line: the page it
# names must be there.
file(READ ${PAGE} page_text)
if(page_text MATCHES "^\\.so man1/([^\n]+)\n$")
  get_filename_component(page_directory ${PAGE} DIRECTORY)
  if(NOT EXISTS ${page_directory}/${CMAKE_MATCH_1})
    message(FATAL_ERROR "${PAGE} names ${CMAKE_MATCH_1}, which is not there")
  endif()
  return()
endif()

# man and other readers of pages run tbl on a page whose first line asks.
if(page_text MATCHES "\n\\.TS\n" AND NOT page_text MATCHES "^'\\\\\" t\n")
  message(FATAL_ERROR "${PAGE} holds a table, so its first line must be '\\\" t")
endif()

find_program(GROFF groff)
if(NOT GROFF)
  message(STATUS "${manpage_skip_text}")
  return()
endif()

foreach(device IN ITEMS "" utf8 ascii)
  set(device_option)
  if(device)
    set(device_option -T${device})
  endif()
  execute_process(COMMAND ${GROFF} -ww -z -t -man ${device_option} ${PAGE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "groff -ww -z -t -man ${device_option} ${PAGE} (exit ${result}):\n${output}")
  endif()
endforeach()

# On an 80-column terminal, as man sets the line length for it, no line runs
# past the last column: a table too wide for it says nothing of its own.
execute_process(COMMAND ${GROFF} -t -man -Tascii -rLL=78n -P-c -P-b -P-u ${PAGE}
                RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE output)
string(REPEAT "[^\n]" 81 too_long)
if(NOT result EQUAL 0 OR text MATCHES "(^|\n)(${too_long}[^\n]*)")
  message(FATAL_ERROR "${PAGE} runs past 80 columns:\n${CMAKE_MATCH_2}${output}")
endif()

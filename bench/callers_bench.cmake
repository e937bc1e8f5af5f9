add_executable(callers_bench ${CMAKE_CURRENT_LIST_DIR}/callers_bench.cc)
target_link_libraries(callers_bench PRIVATE record_writer)
set_target_properties(callers_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# toplist_bench: zirmal on 100,000 users stored in ascending order of their
# uploads, ranking all of them; prints wall time and peak memory. Run by hand
# (ninja bench_toplist, or build/bench/toplist_bench [users] [zirmal]).
add_executable(toplist_bench toplist_bench.cc)
target_link_libraries(toplist_bench PRIVATE record_writer)
target_compile_definitions(toplist_bench PRIVATE TOPLIST_BENCH_ZIRMAL="$<TARGET_FILE:zirmal>")
set_target_properties(toplist_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(toplist_bench zirmal)
add_custom_target(bench_toplist COMMAND toplist_bench USES_TERMINAL)

# Unit tests of the top-list parts, and end-to-end tests that run zirmal and
# zirbek as a sysop would.
add_executable(toplist_tests
  toplist_format_test.cc
  toplist_ranking_test.cc
  toplist_run_test.cc
  toplist_bulletin_test.cc
)
target_link_libraries(toplist_tests PRIVATE test_support bbsdata toplist_parts GTest::gtest_main)
add_dependencies(toplist_tests zirmal zirbek)
# Named "toplist.Suite.Test", so that ctest -R toplist runs them all.
gtest_discover_tests(toplist_tests TEST_PREFIX "toplist." DISCOVERY_TIMEOUT 60)

add_executable(sample_format_tests
  ${CMAKE_CURRENT_LIST_DIR}/convert_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_test.cpp)
target_link_libraries(sample_format_tests PRIVATE tb_sample_format GTest::gtest_main)
gtest_discover_tests(sample_format_tests)

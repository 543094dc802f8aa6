add_executable(file_page_tests ${CMAKE_CURRENT_LIST_DIR}/file_page_test.cpp)
target_link_libraries(file_page_tests PRIVATE tb_file_page tb_frontend_headless tb_machine
  GTest::gtest_main)
gtest_discover_tests(file_page_tests)

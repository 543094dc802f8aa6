add_executable(samples_page_tests
  ${CMAKE_CURRENT_LIST_DIR}/samples_page_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sample_loader_test.cpp)
target_link_libraries(samples_page_tests PRIVATE tb_samples_page tb_frontend_headless tb_machine
  GTest::gtest_main)
gtest_discover_tests(samples_page_tests)

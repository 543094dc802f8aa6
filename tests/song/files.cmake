add_executable(song_files_tests
  ${CMAKE_CURRENT_LIST_DIR}/tnb_format_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_files_test.cpp)
target_link_libraries(song_files_tests PRIVATE tb_song_files tb_frontend_headless tb_machine
  GTest::gtest_main)
gtest_discover_tests(song_files_tests)

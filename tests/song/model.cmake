add_executable(song_tests ${CMAKE_CURRENT_LIST_DIR}/song_model_test.cpp)
target_link_libraries(song_tests PRIVATE tb_song GTest::gtest_main)
gtest_discover_tests(song_tests)

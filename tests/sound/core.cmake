add_executable(sound_core_tests
  ${CMAKE_CURRENT_LIST_DIR}/core_pitch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_voices_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_sequencer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_timer_test.cpp)
target_link_libraries(sound_core_tests PRIVATE tb_sound_core GTest::gtest_main)
gtest_discover_tests(sound_core_tests)

# TEST through our driver, the card and a WAV sink.
add_executable(samples_sound_tests ${CMAKE_CURRENT_LIST_DIR}/test_pitch_test.cpp)
target_link_libraries(samples_sound_tests PRIVATE tb_samples_page tb_sound_engine tb_card
  GTest::gtest_main)
target_compile_definitions(samples_sound_tests PRIVATE TONEBIRD_SB_DRV="${TONEBIRD_OUTPUT_DIR}/sb.drv")
if(TARGET tb_sb_drv)
  add_dependencies(samples_sound_tests tb_sb_drv)
endif()
gtest_discover_tests(samples_sound_tests DISCOVERY_TIMEOUT 60)

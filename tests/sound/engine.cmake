add_executable(tb_sound_engine_test
  ${CMAKE_CURRENT_LIST_DIR}/blaster_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_loader_test.cpp)
target_link_libraries(tb_sound_engine_test PRIVATE tb_sound_engine GTest::gtest_main)
gtest_discover_tests(tb_sound_engine_test DISCOVERY_TIMEOUT 60)

add_executable(tb_sound_engine_test
  ${CMAKE_CURRENT_LIST_DIR}/blaster_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_loader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chain_test.cpp)
target_link_libraries(tb_sound_engine_test PRIVATE tb_sound_engine tb_card GTest::gtest_main)
# The whole-chain tests play our own driver from the build tree.
target_compile_definitions(tb_sound_engine_test PRIVATE
  TONEBIRD_SB_DRV="${TONEBIRD_OUTPUT_DIR}/sb.drv")
if(TARGET tb_sb_drv)
  add_dependencies(tb_sound_engine_test tb_sb_drv)
endif()
gtest_discover_tests(tb_sound_engine_test DISCOVERY_TIMEOUT 60)

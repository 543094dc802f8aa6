tonebird_test(tb_sound_engine_test blaster_test.cpp driver_loader_test.cpp chain_test.cpp
  LINK tb_sound_engine tb_card tb_test_samples)
# The whole-chain tests play our own driver from the build tree.
target_compile_definitions(tb_sound_engine_test PRIVATE
  TONEBIRD_SB_DRV="${TONEBIRD_OUTPUT_DIR}/sb.drv")
add_dependencies(tb_sound_engine_test tb_sb_drv)

# TEST through our driver, the card and a WAV sink.
tonebird_test(tb_samples_sound_test test_pitch_test.cpp LINK tb_samples_page tb_sound_engine tb_card tb_test_samples)
target_compile_definitions(tb_samples_sound_test PRIVATE TONEBIRD_SB_DRV="${TONEBIRD_OUTPUT_DIR}/sb.drv")
add_dependencies(tb_samples_sound_test tb_sb_drv)

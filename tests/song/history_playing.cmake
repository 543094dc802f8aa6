# Undo and redo while a song plays, through our own driver and the card on the real-time clock.
tonebird_test(tb_history_playing_test history_playing_test.cpp
  LINK tb_song tb_sound_engine tb_card tb_test_samples)
target_compile_definitions(tb_history_playing_test PRIVATE
  TONEBIRD_SB_DRV="${TONEBIRD_OUTPUT_DIR}/sb.drv")
add_dependencies(tb_history_playing_test tb_sb_drv)

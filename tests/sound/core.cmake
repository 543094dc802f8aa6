tonebird_test(tb_sound_core_test
  core_pitch_test.cpp
  core_voices_test.cpp
  core_sequencer_test.cpp
  core_timer_test.cpp
  LINK tb_sound_core)

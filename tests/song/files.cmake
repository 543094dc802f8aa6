tonebird_test(tb_song_files_test tnb_format_test.cpp song_files_test.cpp
  LINK tb_song_files tb_frontend_headless tb_machine)

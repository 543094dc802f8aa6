tonebird_test(tb_song_test song_model_test.cpp LINK tb_song)

tonebird_test(tb_song_test song_model_test.cpp LINK tb_song)
tonebird_test(tb_history_test history_test.cpp LINK tb_song)

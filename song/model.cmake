tonebird_library(tb_song song.cpp)

tonebird_library(tb_song song.cpp byte_io.cpp history.cpp)

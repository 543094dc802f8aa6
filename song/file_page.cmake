# The File page object.
tonebird_library(tb_file_page file_page.cpp LINK tb_menu tb_browser tb_song_files tb_song tb_sound_core)

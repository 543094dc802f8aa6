# The WAV and AIFF readers and the converters, apart from files and dialogs: serve the import,
# the Samples page's downsampling, the benchmark and the fuzz target.
add_library(tb_sample_format STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pcm_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sample_reader.cpp)
target_include_directories(tb_sample_format PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tb_sample_format PUBLIC tb_song_format)

# The import of a file of the current directory into a slot, with its messages.
add_library(tb_sample_import STATIC ${CMAKE_CURRENT_LIST_DIR}/sample_import.cpp)
target_link_libraries(tb_sample_import PUBLIC tb_sample_format tb_dos_file tb_tui tb_sound_core)

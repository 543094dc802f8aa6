# The TNB byte format, apart from any dialog: serves LOAD and SAVE, the render tool and the fuzz
# target.
add_library(tb_song_format STATIC ${CMAKE_CURRENT_LIST_DIR}/tnb_format.cpp)
target_include_directories(tb_song_format PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tb_song_format PUBLIC tb_song)

# Files through the DOS services as the readers' input and the writer's output.
add_library(tb_dos_file STATIC ${CMAKE_CURRENT_LIST_DIR}/dos_file.cpp)
target_link_libraries(tb_dos_file PUBLIC tb_song_format tb_dos)

# LOAD and SAVE with their dialogs, on the DOS file services and the sound engine.
add_library(tb_song_files STATIC ${CMAKE_CURRENT_LIST_DIR}/song_files.cpp)
target_link_libraries(tb_song_files PUBLIC tb_dos_file tb_tui tb_sound_core)

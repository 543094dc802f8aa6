# The File page object.
add_library(tb_file_page STATIC ${CMAKE_CURRENT_LIST_DIR}/file_page.cpp)
target_include_directories(tb_file_page PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tb_file_page PUBLIC tb_menu tb_browser tb_song_files tb_song tb_sound_core)

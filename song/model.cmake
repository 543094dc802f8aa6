add_library(tb_song STATIC ${CMAKE_CURRENT_LIST_DIR}/song.cpp)
target_include_directories(tb_song PUBLIC ${CMAKE_SOURCE_DIR})

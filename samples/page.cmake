add_library(tb_samples_page STATIC ${CMAKE_CURRENT_LIST_DIR}/samples_page.cpp)
target_include_directories(tb_samples_page PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tb_samples_page PUBLIC tb_menu)

# The sample loading page on the directory browser, and the Samples page that opens it.
add_library(tb_samples_page STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sample_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/samples_page.cpp)
target_include_directories(tb_samples_page PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tb_samples_page PUBLIC tb_menu tb_browser tb_sample_import)

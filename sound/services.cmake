add_library(tb_sound_services STATIC ${CMAKE_CURRENT_LIST_DIR}/driver_services.cpp)
target_include_directories(tb_sound_services PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tb_sound_services PUBLIC tb_machine)

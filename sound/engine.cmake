# Start-up and shut-down of sound: the BLASTER settings, the driver loader, the timer.
add_library(tb_sound_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sound_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blaster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_loader.cpp)
target_include_directories(tb_sound_engine PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tb_sound_engine PUBLIC tb_sound_core tb_sound_services tb_machine tb_dos)

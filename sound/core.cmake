# The program's side of sound: driver interface, voices and pitch, sequencer.
add_library(tb_sound_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/driver_interface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pitch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sequencer.cpp)
target_include_directories(tb_sound_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tb_sound_core PUBLIC tb_song tb_machine)

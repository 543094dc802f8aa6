add_library(tb_sound_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sound_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blaster.cpp)
target_include_directories(tb_sound_engine PUBLIC ${CMAKE_SOURCE_DIR})

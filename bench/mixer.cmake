add_executable(tb_mixer_bench ${CMAKE_CURRENT_LIST_DIR}/mixer_bench.cpp)
target_link_libraries(tb_mixer_bench PRIVATE tb_driver_mixer benchmark::benchmark)

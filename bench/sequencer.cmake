add_executable(bench_sequencer ${CMAKE_CURRENT_LIST_DIR}/sequencer_bench.cpp)
target_link_libraries(bench_sequencer PRIVATE tb_sound_core benchmark::benchmark_main)

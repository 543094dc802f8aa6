# The Sequence page's full grid redraw, the drawing done after every key.
add_executable(bench_sequence_grid ${CMAKE_CURRENT_LIST_DIR}/sequence_grid_bench.cpp)
target_link_libraries(bench_sequence_grid PRIVATE tb_sequence tb_console benchmark::benchmark_main)

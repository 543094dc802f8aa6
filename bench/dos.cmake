add_executable(bench_dos ${CMAKE_CURRENT_LIST_DIR}/dos_bench.cpp)
target_link_libraries(bench_dos PRIVATE tb_dos benchmark::benchmark_main)

add_executable(bench_browser ${CMAKE_CURRENT_LIST_DIR}/browser_bench.cpp)
target_link_libraries(bench_browser PRIVATE tb_browser benchmark::benchmark_main)

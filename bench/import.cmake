add_executable(tb_import_bench ${CMAKE_CURRENT_LIST_DIR}/import_bench.cpp)
target_link_libraries(tb_import_bench PRIVATE tb_sample_import tb_machine benchmark::benchmark_main)

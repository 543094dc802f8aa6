# From playNote to the note's first frame leaving the card, through our driver, at the default
# buffer sizes.
add_executable(bench_latency ${CMAKE_CURRENT_LIST_DIR}/latency_bench.cpp)
target_link_libraries(bench_latency PRIVATE tb_sound_engine tb_card benchmark::benchmark_main)
target_compile_definitions(bench_latency PRIVATE TONEBIRD_OUTPUT_DIR="${TONEBIRD_OUTPUT_DIR}")
if(TARGET tb_sb_drv)
  add_dependencies(bench_latency tb_sb_drv)
endif()

# From playNote to the note's first frame leaving the card, through our driver, at the default
# buffer sizes.
tonebird_benchmark(tb_latency_bench latency_bench.cpp LINK tb_sound_engine tb_card)
target_compile_definitions(tb_latency_bench PRIVATE TONEBIRD_OUTPUT_DIR="${TONEBIRD_OUTPUT_DIR}")
add_dependencies(tb_latency_bench tb_sb_drv)

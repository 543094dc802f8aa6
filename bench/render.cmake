# tonebird-render as a whole process on a four-voice song: the multiple of real time, stems
# against the single file, and each output format.
tonebird_benchmark(tb_render_bench render_bench.cpp LINK tb_song_format benchmark::benchmark)
target_compile_definitions(tb_render_bench PRIVATE TONEBIRD_RENDER="$<TARGET_FILE:tonebird-render>")
add_dependencies(tb_render_bench tonebird-render)

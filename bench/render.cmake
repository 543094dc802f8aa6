# tonebird-render as a whole process on a four-voice song: the multiple of real time.
add_executable(tb_render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(tb_render_bench PRIVATE tb_song_format benchmark::benchmark)
target_compile_definitions(tb_render_bench PRIVATE TONEBIRD_RENDER="$<TARGET_FILE:tonebird-render>")
add_dependencies(tb_render_bench tonebird-render)

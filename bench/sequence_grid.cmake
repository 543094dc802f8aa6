# The Sequence page's full grid redraw, the drawing done after every key.
tonebird_benchmark(tb_sequence_grid_bench sequence_grid_bench.cpp LINK tb_sequence tb_console)

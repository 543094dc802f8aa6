tonebird_benchmark(tb_mixer_bench mixer_bench.cpp LINK tb_driver_mixer benchmark::benchmark)

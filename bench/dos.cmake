tonebird_benchmark(tb_dos_bench dos_bench.cpp LINK tb_dos)

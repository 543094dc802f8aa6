# The recovery copy's pause on the program thread, for songs of 1 MB and 30 MB.
tonebird_benchmark(tb_recovery_bench recovery_bench.cpp LINK tb_shell)

# Both sample readers under libFuzzer.
tonebird_fuzz(tb_sample_fuzz sample_fuzz.cpp LINK tb_sample_format SEEDS sample_fuzz_seeds.cpp)

# The driver file checks and relocation under libFuzzer.
tonebird_fuzz(tb_driver_loader_fuzz driver_loader_fuzz.cpp LINK tb_sound_engine
  SEEDS driver_loader_fuzz_seeds.cpp SEEDS_LINK tb_test_support)

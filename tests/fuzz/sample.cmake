# The sample readers, the wider one through libsndfile too, under libFuzzer.
tonebird_fuzz(tb_sample_fuzz sample_fuzz.cpp LINK tb_sample_format SEEDS sample_fuzz_seeds.cpp
  SEEDS_LINK PkgConfig::SNDFILE)
set_tests_properties(sample_fuzz PROPERTIES
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/sample_lsan.supp")

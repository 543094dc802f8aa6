# The TNB reader under libFuzzer.
tonebird_fuzz(tb_tnb_fuzz tnb_fuzz.cpp LINK tb_song_format
  SEEDS tnb_fuzz_seeds.cpp SEEDS_LINK tb_song_format)

# The WAV and AIFF readers, the wider reader through libsndfile and the converters, apart from
# files and dialogs: serve the import, the Samples page's downsampling, the benchmark and the
# fuzz target.
tonebird_library(tb_sample_format pcm_convert.cpp sample_reader.cpp sound_file_reader.cpp
  LINK tb_song_format PkgConfig::SNDFILE)

# The import of a file of the current directory into a slot, with its messages.
tonebird_library(tb_sample_import sample_import.cpp
  LINK tb_sample_format tb_dos_file tb_tui tb_sound_core)

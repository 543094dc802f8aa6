# The TNB byte format, apart from any dialog: serves LOAD and SAVE, the render tool and the fuzz
# target.
tonebird_library(tb_song_format tnb_format.cpp LINK tb_song)

# Files through the DOS services as the readers' input and the writer's output.
tonebird_library(tb_dos_file dos_file.cpp LINK tb_song_format tb_dos)

# LOAD and SAVE with their dialogs, on the DOS file services and the sound engine.
tonebird_library(tb_song_files song_files.cpp LINK tb_dos_file tb_tui tb_sound_core)

# The Song taken apart from itself, for the recovery copy: compared with the Song, written on
# another thread.
tonebird_library(tb_song_image song_image.cpp LINK tb_song_format tb_sound_core)

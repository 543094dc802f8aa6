# The program's side of sound: driver interface, voices and pitch, sequencer.
tonebird_library(tb_sound_core
  driver_interface.cpp
  pitch.cpp
  voices.cpp
  sequencer.cpp
  LINK tb_song tb_machine)

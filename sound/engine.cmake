# Start-up and shut-down of sound: the BLASTER settings, the driver loader, the timer.
tonebird_library(tb_sound_engine
  sound_engine.cpp
  blaster.cpp
  driver_loader.cpp
  LINK tb_sound_core tb_sound_services tb_machine tb_dos)

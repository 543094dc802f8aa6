# The whole program's sound start-up in tmux: what it says without a driver or an audio device
# is still readable on the normal screen after it ends. The second run finds sb.drv beside the
# program.
add_test(NAME e2e_sound_startup_tmux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sound_startup_tmux.sh $<TARGET_FILE:tonebird>)
set_tests_properties(e2e_sound_startup_tmux PROPERTIES TIMEOUT 600
  REQUIRED_FILES ${TONEBIRD_OUTPUT_DIR}/sb.drv)

# The whole program through a sound server of the test's own (PipeWire with a null sink,
# WirePlumber and pipewire-pulse): SDL's pipewire and pulseaudio backends, the PulseAudio
# protocol over TCP on the loopback, the stream closed at rest, and the buffer grown and kept
# when the server's graph leaves the device short.
add_test(NAME e2e_sound_server_tmux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sound_server_tmux.sh $<TARGET_FILE:tonebird>
          ${CMAKE_SOURCE_DIR}/demo/DEMO.TNB)
set_tests_properties(e2e_sound_server_tmux PROPERTIES TIMEOUT 600
  REQUIRED_FILES ${TONEBIRD_OUTPUT_DIR}/sb.drv)

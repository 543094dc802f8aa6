# The whole program's sound through a sound server of the benchmark's own: the demo song for
# ten minutes (idle and with every processor busy), a key to the note in the server's graph,
# and the program and the servers at rest. tb_onset_stamp is its JACK client on the monitor.
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
add_executable(tb_onset_stamp onset_stamp.cpp)
target_link_libraries(tb_onset_stamp PRIVATE PkgConfig::JACK)
tonebird_benchmark(tb_desktop_sound_bench desktop_sound_bench.cpp LINK tb_test_support)
target_compile_definitions(tb_desktop_sound_bench PRIVATE
  TONEBIRD_PATH="$<TARGET_FILE:tonebird>" ONSET_STAMP_PATH="$<TARGET_FILE:tb_onset_stamp>"
  SOUND_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/tests/support/sound_server.sh"
  RECORDING_SCRIPT="${CMAKE_SOURCE_DIR}/tests/support/recording.py"
  DEMO_SONG="${CMAKE_SOURCE_DIR}/demo/DEMO.TNB")
add_dependencies(tb_desktop_sound_bench tonebird tb_onset_stamp)

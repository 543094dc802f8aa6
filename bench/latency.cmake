# From playNote, and from a key's arrival at the frontend through the Sequence page, to the
# note's first frame leaving the card and reaching a device, through our driver; and from a MIDI
# note-on sent by a JACK keyboard on a JACK server of the benchmark's own.
tonebird_benchmark(tb_latency_bench latency_bench.cpp
  LINK tb_sound_engine tb_card tb_sequence tb_frontend_input tb_midi tb_test_jack)
target_compile_definitions(tb_latency_bench PRIVATE TONEBIRD_OUTPUT_DIR="${TONEBIRD_OUTPUT_DIR}")
add_dependencies(tb_latency_bench tb_sb_drv)

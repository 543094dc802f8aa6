# A MIDI keyboard on a JACK server of the test's own (the dummy backend), played into the whole
# program in tmux: notes, a chord and recording on the Sequence page, and the program without any
# MIDI system.
tonebird_executable(tb_midi_keys "^tb_[a-z0-9_]+$" "Test tool" midi_keys.cpp LINK tb_test_jack)
add_test(NAME e2e_midi_tmux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/midi_tmux.sh $<TARGET_FILE:tonebird> $<TARGET_FILE:tb_midi_keys>)
# JACK keeps a few servers a user at once: the tests that start one take turns.
set_tests_properties(e2e_midi_tmux PROPERTIES TIMEOUT 600 RESOURCE_LOCK jack_server)

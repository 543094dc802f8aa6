# The whole program's sound start-up in tmux: what it says without a driver or an audio device
# is still readable on the normal screen after it ends. The second run finds sb.drv beside the
# program.
add_test(NAME e2e_sound_startup_tmux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sound_startup_tmux.sh $<TARGET_FILE:tonebird>)
set_tests_properties(e2e_sound_startup_tmux PROPERTIES TIMEOUT 600
  REQUIRED_FILES ${TONEBIRD_OUTPUT_DIR}/sb.drv)

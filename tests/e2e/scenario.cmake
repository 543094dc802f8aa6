# One user's way through every page of the whole program in tmux, heard through SDL's disk audio.
add_test(NAME e2e_scenario_tmux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scenario_tmux.sh $<TARGET_FILE:tonebird>)
# Without sb.drv beside the program there is no sound to find the notes in.
set_tests_properties(e2e_scenario_tmux PROPERTIES TIMEOUT 600
  REQUIRED_FILES ${TONEBIRD_OUTPUT_DIR}/sb.drv)

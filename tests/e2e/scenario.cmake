# One user's way through every page of the whole program, heard through SDL's disk audio: in
# tmux, and in the window under Xvfb with its screenshots checked against the text memory.
add_test(NAME e2e_scenario_tmux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scenario_tmux.sh $<TARGET_FILE:tonebird>)
add_test(NAME e2e_scenario_window
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scenario_window.sh $<TARGET_FILE:tonebird>
          $<TARGET_FILE:tb_screen_check>)
# Without sb.drv beside the program there is no sound to find the notes in.
set_tests_properties(e2e_scenario_tmux e2e_scenario_window PROPERTIES TIMEOUT 600
  REQUIRED_FILES ${TONEBIRD_OUTPUT_DIR}/sb.drv)

# Signals from outside with SDL's audio running: SIGTERM ends the program, a stop and fg give
# the terminal back and take it again.
add_test(NAME e2e_signals_tmux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/signals_tmux.sh $<TARGET_FILE:tonebird>)
set_tests_properties(e2e_signals_tmux PROPERTIES TIMEOUT 600)

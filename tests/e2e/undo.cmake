# Undo and redo in the whole program: in tmux with Alt+U and Alt+E, and in the window under Xvfb
# with Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z by their labels in a US and a German layout.
add_test(NAME e2e_undo_tmux COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/undo_tmux.sh $<TARGET_FILE:tonebird>)
set_tests_properties(e2e_undo_tmux PROPERTIES TIMEOUT 600)
add_test(NAME e2e_undo_window
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/undo_window.sh $<TARGET_FILE:tonebird> $<TARGET_FILE:tb_screen_check>)
set_tests_properties(e2e_undo_window PROPERTIES TIMEOUT 600)

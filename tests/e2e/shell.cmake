# The whole program in tmux: start page, page switching, about box, exit, terminal restored.
add_test(NAME e2e_shell_tmux COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/shell_tmux.sh $<TARGET_FILE:tonebird>)
set_tests_properties(e2e_shell_tmux PROPERTIES TIMEOUT 600)

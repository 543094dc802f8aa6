# The recovery copy in the whole program: kill -9, SIGHUP, and the clean end that asks nothing.
add_test(NAME e2e_recovery_tmux COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/recovery_tmux.sh $<TARGET_FILE:tonebird>)
set_tests_properties(e2e_recovery_tmux PROPERTIES TIMEOUT 600)

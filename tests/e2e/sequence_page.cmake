# The Sequence page in the whole program in tmux: entering, playing, following, copying, prompts.
add_test(NAME e2e_sequence_page_tmux COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sequence_page_tmux.sh $<TARGET_FILE:tonebird>)
set_tests_properties(e2e_sequence_page_tmux PROPERTIES TIMEOUT 600)

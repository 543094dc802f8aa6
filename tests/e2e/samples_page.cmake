# The Samples page and the sample loading page in the whole program in tmux, on files made by sox.
add_test(NAME e2e_samples_page_tmux COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/samples_page_tmux.sh $<TARGET_FILE:tonebird>)
set_tests_properties(e2e_samples_page_tmux PROPERTIES TIMEOUT 600)

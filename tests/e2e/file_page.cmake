# The File page in tmux: listing, directories, LOAD, SAVE, NEW, and the directory given back.
add_test(NAME e2e_file_page_tmux COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/file_page_tmux.sh $<TARGET_FILE:tonebird>)
set_tests_properties(e2e_file_page_tmux PROPERTIES TIMEOUT 600)

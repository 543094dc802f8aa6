# The Song page in the whole program in tmux: inserting, numbering, playing the song to its end.
add_test(NAME e2e_song_page_tmux COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/song_page_tmux.sh $<TARGET_FILE:tonebird>)
set_tests_properties(e2e_song_page_tmux PROPERTIES TIMEOUT 600)

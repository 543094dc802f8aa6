# The whole program in a window of its own under an X server (Xvfb), started without a terminal.
add_test(NAME e2e_window_xvfb
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/window_xvfb.sh $<TARGET_FILE:tonebird> $<TARGET_FILE:tb_screen_check>)
set_tests_properties(e2e_window_xvfb PROPERTIES TIMEOUT 600)

# A US keyboard layout on the X server: the note and track keys at the German layout's places.
add_test(NAME e2e_window_us_keyboard
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/window_us_keyboard.sh $<TARGET_FILE:tonebird> $<TARGET_FILE:tb_screen_check>)
set_tests_properties(e2e_window_us_keyboard PROPERTIES TIMEOUT 600)

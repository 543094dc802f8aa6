# The window's screen for the end-to-end scripts: its cells as text, and a screenshot of it
# compared cell by cell with them.
tonebird_executable(tb_screen_check "^tb_[a-z0-9_]+$" "Test tool" screen_check.cpp
  LINK tb_test_screenshot tb_frontend_window)
tonebird_test(tb_screen_check_test screen_check_test.cpp LINK tb_test_screenshot tb_frontend_window)

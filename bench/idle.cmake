# Processor time of a program at rest in a real terminal (tmux): the key echo program, and the
# whole program.
tonebird_benchmark(tb_idle_bench idle_bench.cpp LINK tb_test_support tb_frontend_window)
target_compile_definitions(tb_idle_bench PRIVATE
  TERMINAL_ECHO_PATH="$<TARGET_FILE:tb_terminal_echo>" TONEBIRD_PATH="$<TARGET_FILE:tonebird>")
add_dependencies(tb_idle_bench tb_terminal_echo tonebird)

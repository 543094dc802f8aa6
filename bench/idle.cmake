# Processor time of a program at rest in a real terminal (tmux): the key echo program, and the
# whole program when it is built.
if(TARGET terminal_echo)
  add_executable(bench_idle ${CMAKE_CURRENT_LIST_DIR}/idle_bench.cpp)
  target_link_libraries(bench_idle PRIVATE benchmark::benchmark_main)
  target_compile_definitions(bench_idle PRIVATE TERMINAL_ECHO_PATH="$<TARGET_FILE:terminal_echo>")
  add_dependencies(bench_idle terminal_echo)
  if(TARGET tonebird)
    target_compile_definitions(bench_idle PRIVATE TONEBIRD_PATH="$<TARGET_FILE:tonebird>")
    add_dependencies(bench_idle tonebird)
  endif()
endif()

# The driver file checks and relocation under libFuzzer, for a bounded time on seeds that this
# fragment writes itself.
add_executable(driver_loader_fuzz ${CMAKE_CURRENT_LIST_DIR}/driver_loader_fuzz.cpp)
target_link_libraries(driver_loader_fuzz PRIVATE tb_sound_engine)
target_link_options(driver_loader_fuzz PRIVATE -fsanitize=fuzzer)

add_executable(driver_loader_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/driver_loader_fuzz_seeds.cpp)
target_include_directories(driver_loader_fuzz_seeds PRIVATE ${CMAKE_SOURCE_DIR})

set(driver_corpus ${CMAKE_CURRENT_BINARY_DIR}/driver_corpus)
add_test(NAME driver_loader_fuzz_seeds COMMAND driver_loader_fuzz_seeds ${driver_corpus})
set_tests_properties(driver_loader_fuzz_seeds PROPERTIES FIXTURES_SETUP driver_corpus)
add_test(NAME driver_loader_fuzz
  COMMAND driver_loader_fuzz -max_total_time=30 -rss_limit_mb=2048 ${driver_corpus})
set_tests_properties(driver_loader_fuzz PROPERTIES FIXTURES_REQUIRED driver_corpus TIMEOUT 300)

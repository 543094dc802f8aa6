# The TNB reader under libFuzzer, for a bounded time on seeds that this fragment writes itself.
add_executable(tnb_fuzz ${CMAKE_CURRENT_LIST_DIR}/tnb_fuzz.cpp)
target_link_libraries(tnb_fuzz PRIVATE tb_song_format)
target_link_options(tnb_fuzz PRIVATE -fsanitize=fuzzer)

add_executable(tnb_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/tnb_fuzz_seeds.cpp)
target_link_libraries(tnb_fuzz_seeds PRIVATE tb_song_format)

set(tnb_corpus ${CMAKE_CURRENT_BINARY_DIR}/tnb_corpus)
add_test(NAME tnb_fuzz_seeds COMMAND tnb_fuzz_seeds ${tnb_corpus})
set_tests_properties(tnb_fuzz_seeds PROPERTIES FIXTURES_SETUP tnb_corpus)
add_test(NAME tnb_fuzz COMMAND tnb_fuzz -max_total_time=30 -rss_limit_mb=2048 ${tnb_corpus})
set_tests_properties(tnb_fuzz PROPERTIES FIXTURES_REQUIRED tnb_corpus TIMEOUT 300)

# Both sample readers under libFuzzer, for a bounded time on seeds that this fragment writes
# itself.
add_executable(sample_fuzz ${CMAKE_CURRENT_LIST_DIR}/sample_fuzz.cpp)
target_link_libraries(sample_fuzz PRIVATE tb_sample_format)
target_link_options(sample_fuzz PRIVATE -fsanitize=fuzzer)

add_executable(sample_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/sample_fuzz_seeds.cpp)
target_include_directories(sample_fuzz_seeds PRIVATE ${CMAKE_SOURCE_DIR})

set(sample_corpus ${CMAKE_CURRENT_BINARY_DIR}/sample_corpus)
add_test(NAME sample_fuzz_seeds COMMAND sample_fuzz_seeds ${sample_corpus})
set_tests_properties(sample_fuzz_seeds PROPERTIES FIXTURES_SETUP sample_corpus)
add_test(NAME sample_fuzz COMMAND sample_fuzz -max_total_time=30 -rss_limit_mb=2048 ${sample_corpus})
set_tests_properties(sample_fuzz PROPERTIES FIXTURES_REQUIRED sample_corpus TIMEOUT 300)

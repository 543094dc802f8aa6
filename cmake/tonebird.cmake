# The recipes every folder uses, so that a folder's CMakeLists.txt names only its own files and
# what they link. Target names: libraries tb_<what>, test programs tb_<what>_test, benchmarks
# tb_<what>_bench, fuzz targets tb_<what>_fuzz; the programs users run are tonebird and
# tonebird-render.

function(tonebird_check_name name pattern kind)
  if(NOT name MATCHES "${pattern}")
    message(FATAL_ERROR "${kind} target '${name}' does not follow the naming ${pattern}")
  endif()
endfunction()

# tonebird_library(tb_NAME source... [LINK target...])
# A static library whose includes start at the top of the source tree ("sound/voices.h").
function(tonebird_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK")
  tonebird_check_name(${name} "^tb_[a-z0-9_]+$" "Library")
  add_library(${name} STATIC ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_LINK})
endfunction()

# An executable of the tree with its links; name checked against pattern.
function(tonebird_executable name pattern kind)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "LINK")
  tonebird_check_name(${name} "${pattern}" "${kind}")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${arg_LINK})
endfunction()

# tonebird_test(tb_NAME_test source... [LINK target...] [TIMEOUT seconds] [RESOURCE_LOCK name])
# A GoogleTest program with the shared test helpers (tests/support); CTest lists each of its
# tests by name. TIMEOUT is for tests of whole programs, which wait for what they expect;
# RESOURCE_LOCK for tests that must take turns at something the host has few of.
function(tonebird_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;RESOURCE_LOCK" "LINK")
  tonebird_executable(${name} "^tb_[a-z0-9_]+_test$" "Test" ${arg_UNPARSED_ARGUMENTS}
    LINK ${arg_LINK} tb_test_support GTest::gtest_main)
  set(properties)
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${arg_RESOURCE_LOCK})
  endif()
  if(properties)
    list(PREPEND properties PROPERTIES)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${properties})
endfunction()

# tonebird_benchmark(tb_NAME_bench source... [LINK target...])
# A Google Benchmark program; it links benchmark_main unless LINK names benchmark::benchmark.
function(tonebird_benchmark name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK")
  if(NOT "benchmark::benchmark" IN_LIST arg_LINK)
    list(APPEND arg_LINK benchmark::benchmark_main)
  endif()
  tonebird_executable(${name} "^tb_[a-z0-9_]+_bench$" "Benchmark" ${arg_UNPARSED_ARGUMENTS}
    LINK ${arg_LINK})
endfunction()

# tonebird_fragments(): a folder of several pieces keeps each in its own NAME.cmake; this
# includes them all, in name order. A macro, so that the fragments set variables where the
# folder's own CMakeLists.txt would.
macro(tonebird_fragments)
  file(GLOB tonebird_fragment_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT tonebird_fragment_files)
  foreach(tonebird_fragment IN LISTS tonebird_fragment_files)
    include(${tonebird_fragment})
  endforeach()
endmacro()

# tonebird_fuzz(tb_NAME_fuzz source... LINK target... SEEDS source... [SEEDS_LINK target...])
# A libFuzzer target run for a bounded time on a corpus that its seeds program writes first;
# the tests are NAME_fuzz_seeds and NAME_fuzz.
function(tonebird_fuzz name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK;SEEDS;SEEDS_LINK")
  tonebird_check_name(${name} "^tb_[a-z0-9_]+_fuzz$" "Fuzz")
  string(REGEX REPLACE "^tb_(.*)$" "\\1" test ${name})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LINK})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)

  add_executable(${name}_seeds ${arg_SEEDS})
  target_include_directories(${name}_seeds PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_seeds PRIVATE ${arg_SEEDS_LINK})

  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${test}_corpus)
  add_test(NAME ${test}_seeds COMMAND ${name}_seeds ${corpus})
  set_tests_properties(${test}_seeds PROPERTIES FIXTURES_SETUP ${test}_corpus)
  add_test(NAME ${test} COMMAND ${name} -max_total_time=30 -rss_limit_mb=2048 ${corpus})
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${test}_corpus TIMEOUT 300)
endfunction()

# Shared build settings and the helpers every folder uses to add libraries, tests,
# benchmarks and fuzz targets.

add_library(tide_warnings INTERFACE)
target_compile_options(tide_warnings INTERFACE -Wall -Wextra)
if(TIDE_WERROR)
  target_compile_options(tide_warnings INTERFACE -Werror)
endif()
# g++ 12 at -O2/-O3 reports -Wrestrict and -Warray-bounds inside libstdc++'s own string and
# vector code when it is inlined into ours (false positives fixed in later releases).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tide_warnings INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict -Wno-array-bounds>)
endif()

if(TIDE_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz builds instrument every library for coverage; only the fuzz targets link libFuzzer.
if(TIDE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(TIDE_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

# Environment for every test: stable sanitizer settings and a headless Qt.
set(TIDE_TEST_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${TIDE_SOURCE_DIR}/scripts/lsan.supp"
    "QT_QPA_PLATFORM=offscreen")

# tide_library(name [STATIC|SHARED] SOURCES ... [LIBS ...])
function(tide_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${TIDE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE tide_warnings ${ARG_LIBS} PUBLIC ${ARG_PUBLIC_LIBS})
endfunction()

# tide_test(name SOURCES ... [LIBS ...]): one GoogleTest program, its cases discovered by CTest.
function(tide_test name)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${TIDE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE tide_warnings ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
    DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests splits a list-valued ENVIRONMENT into separate arguments, so only its
  # first entry would arrive; set the whole list on the discovered tests at CTest time instead.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${TIDE_TEST_ENV};${ARG_ENV}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# tide_benchmark(name SOURCES ... [LIBS ...]): a Google Benchmark program, run by hand.
function(tide_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${TIDE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE tide_warnings ${ARG_LIBS} benchmark::benchmark)
endfunction()

# tide_fuzzer(name SOURCES ... [LIBS ...] [SEEDS dir]): a libFuzzer target. In the normal build it
# links a small driver that replays every file of the seed folder, and CTest runs that replay; with
# TIDE_FUZZ (clang) it is a real libFuzzer program.
function(tide_fuzzer name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${TIDE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE tide_warnings ${ARG_LIBS})
  if(TIDE_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${TIDE_SOURCE_DIR}/fuzz/replay_main.cc)
    if(ARG_SEEDS)
      add_test(NAME ${name}.seeds COMMAND ${name} ${ARG_SEEDS})
      set_tests_properties(${name}.seeds PROPERTIES ENVIRONMENT "${TIDE_TEST_ENV}")
    endif()
  endif()
endfunction()

# The options file's stream: the options root with its environments, templates and servers.
tide_fuzzer(options_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/options_fuzzer.cc
  LIBS tide_options
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/options)

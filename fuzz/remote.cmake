tide_fuzzer(remote_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_fuzzer.cc
  LIBS tide_remote
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/remote)

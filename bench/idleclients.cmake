tide_benchmark(idleclients_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/idleclients_benchmark.cc
  LIBS tide_remote)

tide_benchmark(remote_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_benchmark.cc
  LIBS tide_remote)

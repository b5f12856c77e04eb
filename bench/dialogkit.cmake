# Dialog-unit conversion: the shared virtual device against a device made per conversion.
tide_benchmark(dialogkit_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogkit_benchmark.cc
  LIBS tide_dialogkit)

tide_benchmark(text_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_benchmark.cc
  LIBS tide_pobj)

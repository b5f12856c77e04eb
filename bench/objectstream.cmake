tide_benchmark(objectstream_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectstream_benchmark.cc
  LIBS tide_objectmodel)

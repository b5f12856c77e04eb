tide_benchmark(objectmodel_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectmodel_benchmark.cc
  LIBS tide_objectmodel)

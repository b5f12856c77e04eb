find_package(SQLite3 REQUIRED)
tide_benchmark(containers_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/containers_benchmark.cc
  LIBS tide_objectmodel SQLite::SQLite3)

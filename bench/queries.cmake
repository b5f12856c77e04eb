# A time-range query over a calendar of a few thousand events, against the plain query of the
# same chain and the bare expansion of the same rules in the same run.
tide_benchmark(queries_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/queries_benchmark.cc
  LIBS tide_datastore_queries)

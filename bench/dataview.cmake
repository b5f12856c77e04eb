# The server-side data view in process: a one-month time-range query over 10,000 and 100,000
# stored events, and one change fanned out to 100 live queries.
tide_benchmark(dataview_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataview_benchmark.cc
  LIBS tide_datastore_dataview)

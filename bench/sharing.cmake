# A shared calendar over loopback: one change fanned out to 200 clients beside a raw TCP
# fan-out of the same bytes, and the reconnect and replay of a live query over 10,000 events.
tide_benchmark(sharing_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sharing_benchmark.cc
  LIBS tide_datastore_module)

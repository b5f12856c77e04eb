# The comma-separated readers of both layouts over arbitrary bytes.
tide_fuzzer(csv_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/csv_fuzzer.cc
  LIBS tide_csv
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/csv)

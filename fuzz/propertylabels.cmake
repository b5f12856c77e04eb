# The item property lists and the property descriptor table as read from a resource record.
tide_fuzzer(propertylabels_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/propertylabels_fuzzer.cc
  LIBS tide_options
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/propertylabels)

tide_fuzzer(items_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/items_fuzzer.cc
  LIBS tide_objectmodel
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/items)

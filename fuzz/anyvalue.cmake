tide_fuzzer(anyvalue_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/anyvalue_fuzzer.cc
  LIBS tide_objectmodel
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/anyvalue)

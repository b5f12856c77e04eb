tide_fuzzer(recurrence_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/recurrence_fuzzer.cc
  LIBS tide_objectmodel
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/recurrence)

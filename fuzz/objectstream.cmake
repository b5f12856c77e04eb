tide_fuzzer(objectstream_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/objectstream_fuzzer.cc
  LIBS tide_objectmodel
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/objectstream)

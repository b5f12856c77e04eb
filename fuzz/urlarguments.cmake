# URL argument lists: any URL text parses, and what it gives survives a rebuild and a new parse.
tide_fuzzer(urlarguments_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/urlarguments_fuzzer.cc
  LIBS tide_objectmodel
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/urlarguments)

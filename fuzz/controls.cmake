# The control classes of resource-built dialogs, read from outside resource modules.
tide_fuzzer(controls_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/controls_fuzzer.cc
  LIBS tide_dialogkit
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/controls)

# Resource modules and control records: the module reader, the control record reader (with
# nested records through the creator registry), the string list and the menu reader.
tide_fuzzer(resources_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/resources_fuzzer.cc
  LIBS tide_dialogkit
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/resources)

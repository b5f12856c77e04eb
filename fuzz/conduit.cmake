# The conduit's readers of handheld data: the record unpackers of the date book, to-do list
# and address book, and the emulated handheld's database files.
tide_fuzzer(conduit_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conduit_fuzzer.cc
  LIBS tide_conduit
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/conduit)

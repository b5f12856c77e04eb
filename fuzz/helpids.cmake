# The help-id registry files (twhelp.hid, twhelp.all) and the extra-key file twhelp.add.
tide_fuzzer(helpids_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpids_fuzzer.cc
  LIBS tide_dialogkit
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/helpids)

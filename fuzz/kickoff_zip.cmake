# The setup loader's ZIP engine over arbitrary archives.
tide_fuzzer(kickoff_zip_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kickoff_zip_fuzzer.cc
  LIBS kickoff_core
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/kickoff_zip)

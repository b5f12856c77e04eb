# The setup loader's appended-container reader over arbitrary loader files and parts.
tide_fuzzer(kickoff_container_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kickoff_container_fuzzer.cc
  LIBS kickoff_core
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/kickoff_container)

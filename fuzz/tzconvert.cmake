# The time-zone database converter over arbitrary bytes; its output must read as text objects.
tide_fuzzer(tzconvert_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tzconvert_fuzzer.cc
  LIBS tide_tzconvert tide_textobject
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/tzconvert)

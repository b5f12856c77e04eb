# The vObject reader over arbitrary text, and the writer over whatever it accepts.
tide_fuzzer(vobject_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vobject_fuzzer.cc
  LIBS tide_vobject
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/vobject)
if(TIDE_FUZZ)
  # Coverage for the code under test, not only for the fuzz entry point.
  target_compile_options(tide_vobject PRIVATE -fsanitize=fuzzer-no-link)
endif()

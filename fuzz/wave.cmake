tide_fuzzer(wave_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wave_fuzzer.cc
  LIBS tide_pwin_sound
  SEEDS ${CMAKE_CURRENT_LIST_DIR}/corpus/wave)

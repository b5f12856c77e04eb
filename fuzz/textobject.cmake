# The text object tokenizer and importer over arbitrary bytes.
tide_fuzzer(textobject_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/textobject_fuzzer.cc
  LIBS tide_textobject
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/textobject)

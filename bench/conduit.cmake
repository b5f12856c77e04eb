# The conduit's record engine over the emulated handheld with the to-do packer and an
# in-process PC side: slow, unchanged and 1 % changed synchronisations at three sizes.
tide_benchmark(conduit_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conduit_benchmark.cc
  LIBS tide_conduit)

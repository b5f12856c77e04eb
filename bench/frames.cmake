# Binding and one status broadcast of a 200-item menu bar through a 6-deep provider stack.
tide_benchmark(frames_benchmark SOURCES ${CMAKE_CURRENT_LIST_DIR}/frames_benchmark.cc LIBS tide_frames)

# vObject reading and writing against libical's parser of the same calendar text. Skipped when
# libical is not installed. Only libical's own parser library is linked: its vCalendar
# compatibility library exports the same C names as ours.
find_path(TIDE_LIBICAL_INCLUDE libical/ical.h)
find_library(TIDE_LIBICAL_LIBRARY ical)
if(NOT TIDE_LIBICAL_INCLUDE OR NOT TIDE_LIBICAL_LIBRARY)
  message(STATUS "vobject_benchmark skipped: libical not found")
  return()
endif()
tide_benchmark(vobject_benchmark
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vobject_benchmark.cc
  LIBS tide_vobject ${TIDE_LIBICAL_LIBRARY})
if(TARGET vobject_benchmark)
  target_include_directories(vobject_benchmark SYSTEM PRIVATE ${TIDE_LIBICAL_INCLUDE})
endif()

# vCalendar import into and export from a stored calendar, beside libical parsing and writing
# the same events as iCalendar. Skipped when libical is not installed.
find_path(TIDE_LIBICAL_INCLUDE libical/ical.h)
find_library(TIDE_LIBICAL_LIBRARY ical)
if(NOT TIDE_LIBICAL_INCLUDE OR NOT TIDE_LIBICAL_LIBRARY)
  message(STATUS "exchange_benchmark skipped: libical not found")
  return()
endif()
tide_benchmark(exchange_benchmark
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/exchange_benchmark.cc
  LIBS tide_vcalendar tide_datastore_dataview tide_datastore_cursor tide_options ${TIDE_LIBICAL_LIBRARY})
if(TARGET exchange_benchmark)
  target_include_directories(exchange_benchmark SYSTEM PRIVATE ${TIDE_LIBICAL_INCLUDE})
endif()

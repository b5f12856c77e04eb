# Recurrence expansion side by side with libical's recurrence iterator (a benchmark-only peer).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(LIBICAL QUIET IMPORTED_TARGET libical)
endif()
if(NOT LIBICAL_FOUND)
  message(STATUS "libical not found: recurrence_benchmark skipped")
  return()
endif()
tide_benchmark(recurrence_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/recurrence_benchmark.cc
  LIBS tide_objectmodel PkgConfig::LIBICAL)

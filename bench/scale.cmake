# The calendar store at 3,000 to 1,000,000 events: period queries against the answer's own
# expansion, opening against SQLite's read of the blobs, an import (straight and through the
# data view) against SQLite's inserts, a cursor's listing and a vCalendar export against the
# bare answer of their query.
find_package(SQLite3 REQUIRED)
tide_benchmark(scale_benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scale_benchmark.cc
  LIBS tide_datastore_queries tide_datastore_dataview tide_datastore_cursor tide_vcalendar
    tide_options tide_pbase SQLite::SQLite3)

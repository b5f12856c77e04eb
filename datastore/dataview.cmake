# The server-side data view over the local calendar database: logins, the first fill of a new
# file, the serving side's checks of changes and queries; the remote cursors and the default
# UI configuration over it.
tide_library(tide_datastore_dataview
  SOURCES
    loginguard.cc
    updateguard.cc
    defaultcalendar.cc
    scheduledataview.cc
  PUBLIC_LIBS tide_datastore_queries tide_textobject)

tide_test(tide_datastore_dataview_test
  SOURCES
    tests/scheduledataview_test.cc
  LIBS tide_datastore_dataview)
target_compile_definitions(tide_datastore_dataview_test
  PRIVATE TIDE_DATAVIEW_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")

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

# The remote cursors over a data view, with the least of the browsers' model they sort and
# group with, and an environment's default UI configuration.
tide_library(tide_datastore_cursor
  SOURCES
    browsermodel.cc
    twcursor.cc
    twformatvalue.cc
    defaultuiconfig.cc
  PUBLIC_LIBS tide_datastore_livequery tide_options)

tide_test(tide_datastore_dataview_test
  SOURCES
    tests/scheduledataview_test.cc
    tests/twcursor_test.cc
    tests/defaultuiconfig_test.cc
  LIBS tide_datastore_dataview tide_datastore_cursor)
add_dependencies(tide_datastore_dataview_test tide_resource_modules)
target_compile_definitions(tide_datastore_dataview_test
  PRIVATE TIDE_DATAVIEW_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")

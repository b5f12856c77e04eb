# The server-side queries over the layer chains (plain, time-range with occurrences, busy days,
# reminders) and the recurring layer through which occurrences are changed.
tide_library(tide_datastore_queries
  SOURCES
    serverquery.cc
    occurrenceid.cc
    timerangequery.cc
    recurringlayer.cc
    busydays.cc
    remindersquery.cc
    querybuilder.cc
  PUBLIC_LIBS tide_datastore_layers)

tide_test(tide_datastore_queries_test
  SOURCES
    tests/serverquery_test.cc
    tests/timerangequery_test.cc
    tests/recurringlayer_test.cc
    tests/busydays_test.cc
    tests/remindersquery_test.cc
    tests/dateindex_test.cc
  LIBS tide_datastore_queries)

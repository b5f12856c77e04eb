# The client side of live queries: the copy of one query's answer kept current by the data
# view's updates, and sets of them over continuous date ranges.
tide_library(tide_datastore_livequery
  SOURCES
    livequery.cc
    daterangequery.cc
  PUBLIC_LIBS tide_deferred tide_objectmodel tide_remote)

tide_test(tide_datastore_livequery_test
  SOURCES
    tests/livequery_test.cc
    tests/daterangequery_test.cc
  LIBS tide_datastore_livequery)

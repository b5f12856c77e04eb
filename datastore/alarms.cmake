# Alarm actions of the reminders and their platform services: the internet library loader, the
# reminder mail, the sound and the alarm window.
tide_library(tide_datastore_alarms
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/twinternetlibrary.cc
  PUBLIC_LIBS tide_pctl_dynlib)

tide_test(tide_datastore_alarms_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/twinternetlibrary_test.cc
  LIBS tide_datastore_alarms
  ENV ${TIDE_PNET_TEST_ENV})
add_dependencies(tide_datastore_alarms_test
  tide_pnet tide_pnet_without_config tide_pnet_without_mailer)

# Alarm actions of the reminders and their platform services: the internet library loader, the
# reminder mail, the sound and the alarm window.
tide_library(tide_datastore_alarms
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/twinternetlibrary.cc
    ${CMAKE_CURRENT_LIST_DIR}/twalarmtexts.cc
    ${CMAKE_CURRENT_LIST_DIR}/twremindermail.cc
    ${CMAKE_CURRENT_LIST_DIR}/twalarmdialog.cc
    ${CMAKE_CURRENT_LIST_DIR}/twalarmactions.cc
  PUBLIC_LIBS tide_pctl_dynlib tide_pdoc tide_pwin_sound tide_dialogkit)

tide_test(tide_datastore_alarms_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/twinternetlibrary_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/twremindermail_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/twalarmactions_test.cc
  LIBS tide_datastore_alarms
  ENV ${TIDE_PNET_TEST_ENV} "TIDE_SOUND_DEVICE=null")
# The tests' own resource module: the alarm window in the stand-in controls of the dialog tests.
set(alarm_test_module ${CMAKE_CURRENT_BINARY_DIR}/alarmtest.res)
add_custom_command(OUTPUT ${alarm_test_module}
  COMMAND tide_rc ${alarm_test_module} ${CMAKE_CURRENT_LIST_DIR}/tests/data/alarmdialog.rc
  DEPENDS tide_rc ${CMAKE_CURRENT_LIST_DIR}/tests/data/alarmdialog.rc
  COMMENT "Compiling resource module alarmtest"
  VERBATIM)
add_custom_target(tide_datastore_alarms_resources DEPENDS ${alarm_test_module})
target_compile_definitions(tide_datastore_alarms_test PRIVATE
  TIDE_ALARM_TEST_MODULE="${alarm_test_module}")
add_dependencies(tide_datastore_alarms_test
  tide_pnet tide_pnet_without_config tide_pnet_without_mailer tide_resource_modules
  tide_datastore_alarms_resources)

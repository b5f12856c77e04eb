# Module start-up and shutdown, the module's services and schedule manager, the local calendar
# server and the host's remote service access; and libtidecore.so, the deliverable that holds
# subsystems 1 to 9 and exports only its three entry points.
tide_library(tide_datastore_module
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/twmodule.cc
    ${CMAKE_CURRENT_LIST_DIR}/twcalendarserver.cc
    ${CMAKE_CURRENT_LIST_DIR}/clientdataview.cc
    ${CMAKE_CURRENT_LIST_DIR}/onlinejob.cc
    ${CMAKE_CURRENT_LIST_DIR}/sharesettings.cc
    ${CMAKE_CURRENT_LIST_DIR}/logindialog.cc
    ${CMAKE_CURRENT_LIST_DIR}/reminderscheduler.cc
    ${CMAKE_CURRENT_LIST_DIR}/reminderhistory.cc
    ${CMAKE_CURRENT_LIST_DIR}/reminderpolicy.cc
    ${CMAKE_CURRENT_LIST_DIR}/modulereminders.cc
    ${CMAKE_CURRENT_LIST_DIR}/twlocalstore.cc
    ${CMAKE_CURRENT_LIST_DIR}/twmoduleservices.cc
    ${CMAKE_CURRENT_LIST_DIR}/twmanager.cc
    ${CMAKE_CURRENT_LIST_DIR}/twserviceaccess.cc
    ${CMAKE_CURRENT_LIST_DIR}/tidecoreregistrar.cc
  PUBLIC_LIBS tide_datastore_dataview tide_datastore_cursor tide_datastore_livequery tide_datastore_alarms tide_options tide_dialogkit
    tide_textobject tide_pdesk tide_pwin tide_remote tide_dialogs_handheld)

add_library(tidecore SHARED ${CMAKE_CURRENT_LIST_DIR}/tidecoreexports.cc)
target_link_libraries(tidecore PRIVATE tide_warnings tide_datastore_module tide_exchangecommands)
target_link_options(tidecore PRIVATE
  "LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/tidecore.map"
  "LINKER:--no-undefined")
set_target_properties(tidecore PROPERTIES
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tidecore.map
  CXX_VISIBILITY_PRESET hidden)
add_dependencies(tidecore tide_resource_modules)

tide_test(tide_datastore_module_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/module_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/tidecore_exports_test.cc
  LIBS tide_datastore_module)
target_compile_definitions(tide_datastore_module_test PRIVATE
  TIDE_CORE_LIBRARY="$<TARGET_FILE:tidecore>"
  TIDE_DEFCAL_FIXTURE="${CMAKE_CURRENT_LIST_DIR}/tests/data/defcal.txt")
add_dependencies(tide_datastore_module_test tidecore tide_resource_modules)

# The library as a peer sees it: loaded into the test's process, reached over loopback.
tide_test(tide_tidecore_loopback_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tidecore_loopback_test.cc
  LIBS tide_datastore_cursor tide_remote tide_pdesk ${CMAKE_DL_LIBS})
target_compile_definitions(tide_tidecore_loopback_test PRIVATE
  TIDE_CORE_LIBRARY="$<TARGET_FILE:tidecore>"
  TIDE_DEFCAL_FIXTURE="${CMAKE_CURRENT_LIST_DIR}/tests/data/defcal.txt")
add_dependencies(tide_tidecore_loopback_test tidecore tide_resource_modules)

# The client data view, the calendar servers with sharing and login, and the reminders.
tide_test(tide_datastore_sharing_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/reminderscheduler_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/clientdataview_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/calendarserver_test.cc
  LIBS tide_datastore_module
  ENV ${TIDE_PNET_TEST_ENV} "TIDE_SOUND_DEVICE=null")
target_compile_definitions(tide_datastore_sharing_test PRIVATE
  TIDE_DATAVIEW_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data"
  TIDE_DEFCAL_FIXTURE="${CMAKE_CURRENT_LIST_DIR}/tests/data/defcal.txt")
add_dependencies(tide_datastore_sharing_test tide_resource_modules tide_pnet)

tide_test(tide_datastore_sharing_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sharing_process_test.cc
  LIBS tide_datastore_module)
target_compile_definitions(tide_datastore_sharing_process_test PRIVATE
  TIDE_DESKHOST="$<TARGET_FILE:deskhost>"
  TIDE_DEFCAL_FIXTURE="${CMAKE_CURRENT_LIST_DIR}/tests/data/defcal.txt")
add_dependencies(tide_datastore_sharing_process_test deskhost tide_resource_modules)

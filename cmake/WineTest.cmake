# Wine tests of the Windows deliverables. One Wine prefix per build tree, made once by a CTest
# fixture, and one virtual X display (message boxes and dialogs need one) shared by every test:
# Wine's server and desktop process outlive single tests, so they must never see a display go.
find_program(TIDE_XVFB Xvfb REQUIRED)
set(TIDE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(TIDE_XVFB_STATE ${CMAKE_BINARY_DIR}/xvfb)
set(TIDE_WINE_EXEC ${CMAKE_CURRENT_LIST_DIR}/wine-exec.sh ${TIDE_XVFB_STATE})
set(TIDE_WINE_ENV
    "WINEPREFIX=${TIDE_WINEPREFIX}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml=")

if(NOT TARGET tide_wine_prefix_fixture)
  add_custom_target(tide_wine_prefix_fixture)
  add_test(NAME wine.display.start
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/xvfb-server.sh start ${TIDE_XVFB_STATE})
  set_tests_properties(wine.display.start PROPERTIES FIXTURES_SETUP wine_display TIMEOUT 60)
  add_test(NAME wine.display.stop
    COMMAND sh -c "wineserver -k; ${CMAKE_CURRENT_LIST_DIR}/xvfb-server.sh stop '${TIDE_XVFB_STATE}'")
  set_tests_properties(wine.display.stop PROPERTIES
    ENVIRONMENT "${TIDE_WINE_ENV}" FIXTURES_CLEANUP wine_display TIMEOUT 60)

  add_test(NAME wine.prefix
    COMMAND ${TIDE_WINE_EXEC} sh -c "rm -rf '${TIDE_WINEPREFIX}' && wineboot -i && wineserver -w")
  set_tests_properties(wine.prefix PROPERTIES
    ENVIRONMENT "${TIDE_WINE_ENV}" FIXTURES_SETUP wine FIXTURES_REQUIRED wine_display
    TIMEOUT 300)
endif()

# tide_wine_test(name COMMAND program.exe [args...] [WORKING_DIRECTORY dir] [ENV var=value...])
function(tide_wine_test name)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "COMMAND;ENV" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name}
    COMMAND ${TIDE_WINE_EXEC} wine ${ARG_COMMAND}
    WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${TIDE_WINE_ENV};${ARG_ENV}" FIXTURES_REQUIRED "wine;wine_display" TIMEOUT 300)
endfunction()

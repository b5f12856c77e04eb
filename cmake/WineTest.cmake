# Wine tests of the Windows deliverables. One Wine prefix per build tree, made once by a CTest
# fixture; every test runs under its own virtual X display (message boxes and dialogs need one),
# started by xvfb-exec.sh, which lets Xvfb choose a free display so parallel tests never collide.
find_program(TIDE_XVFB_RUN xvfb-run REQUIRED)
find_program(TIDE_XVFB Xvfb REQUIRED)
set(TIDE_XVFB_EXEC ${CMAKE_CURRENT_LIST_DIR}/xvfb-exec.sh)
set(TIDE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(TIDE_WINE_ENV
    "WINEPREFIX=${TIDE_WINEPREFIX}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml=")

if(NOT TARGET tide_wine_prefix_fixture)
  add_custom_target(tide_wine_prefix_fixture)
  add_test(NAME wine.prefix
    COMMAND ${TIDE_XVFB_EXEC} sh -c "rm -rf '${TIDE_WINEPREFIX}' && wineboot -i && wineserver -w")
  set_tests_properties(wine.prefix PROPERTIES
    ENVIRONMENT "${TIDE_WINE_ENV}" FIXTURES_SETUP wine TIMEOUT 300)
endif()

# tide_wine_test(name COMMAND program.exe [args...] [WORKING_DIRECTORY dir] [ENV var=value...])
function(tide_wine_test name)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "COMMAND;ENV" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name}
    COMMAND ${TIDE_XVFB_EXEC} wine ${ARG_COMMAND}
    WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${TIDE_WINE_ENV};${ARG_ENV}" FIXTURES_REQUIRED wine TIMEOUT 300)
endfunction()

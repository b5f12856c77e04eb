# Cross-builds the Windows deliverables (kickoff.exe, dsnconfig.dll and their Windows test
# programs) from this same tree with the i686 mingw-w64 toolchain. Their Wine tests are added to
# this build's CTest by the folders themselves, against TIDE_WINDOWS_BINARY_DIR.
find_program(TIDE_MINGW_CXX i686-w64-mingw32-g++-posix)
find_program(TIDE_WINE wine)
if(NOT TIDE_MINGW_CXX OR NOT TIDE_WINE)
  message(WARNING "mingw-w64 or wine not found: Windows deliverables are not built (run scripts/setup)")
  return()
endif()

include(ExternalProject)
set(TIDE_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows CACHE INTERNAL "")
ExternalProject_Add(windows
  SOURCE_DIR ${TIDE_SOURCE_DIR}
  BINARY_DIR ${TIDE_WINDOWS_BINARY_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${TIDE_SOURCE_DIR}/cmake/mingw-i686.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DTIDE_WERROR=${TIDE_WERROR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# The deliverables start on a clean Windows: they import system DLLs alone and are release builds.
find_program(TIDE_MINGW_OBJDUMP i686-w64-mingw32-objdump REQUIRED)
add_test(NAME windows.deliverables.imports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TIDE_MINGW_OBJDUMP}
          "-DFILES=${TIDE_WINDOWS_BINARY_DIR}/setuploader/win/kickoff.exe;${TIDE_WINDOWS_BINARY_DIR}/dsnsetup/dsnconfig.dll"
          -P ${TIDE_SOURCE_DIR}/cmake/check_imports.cmake)

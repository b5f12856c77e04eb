# Checks that Windows programs import only DLLs that every Windows installation ships, so they
# start on a clean system (Wine brings its own copies of common libraries and would hide a
# missing one), and that they carry no debug information, as release builds.
#   cmake -DOBJDUMP=<i686-w64-mingw32-objdump> -DFILES=<a.exe;b.dll> -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
set(system_dlls
    advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll odbc32.dll
    odbccp32.dll ole32.dll oleaut32.dll shell32.dll user32.dll version.dll)

set(failed FALSE)
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${OBJDUMP} -p -h ${file}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE error)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${file}: cannot read its headers: ${error}")
    set(failed TRUE)
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  if(NOT imports)
    message(SEND_ERROR "${file}: no import table found")
    set(failed TRUE)
  endif()
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(lower IN_LIST system_dlls)
      message(STATUS "${file}: imports ${dll}")
    else()
      message(SEND_ERROR "${file}: imports ${dll}, which Windows does not ship")
      set(failed TRUE)
    endif()
  endforeach()
  if(dump MATCHES "\\.debug_[a-z]+")
    message(SEND_ERROR "${file}: carries debug sections (${CMAKE_MATCH_0}); not a release build")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "import check failed")
endif()

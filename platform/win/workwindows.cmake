# What the schedule's frames need of the window layer: menus and tool boxes whose items carry
# commands, built from resources; the top-level work window with its menu bar and close
# handler; the split window; the file dialog.
tide_library(tide_pwin_work
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/uicommandmenu.cc
    ${CMAKE_CURRENT_LIST_DIR}/uicommandtoolbox.cc
    ${CMAKE_CURRENT_LIST_DIR}/uiworkwindow.cc
    ${CMAKE_CURRENT_LIST_DIR}/uisplitwindow.cc
    ${CMAKE_CURRENT_LIST_DIR}/uifiledialog.cc
  LIBS Qt6::Widgets
  PUBLIC_LIBS tide_pwin)

tide_test(tide_pwin_work_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/uiworkwindows_test.cc
  LIBS tide_pwin_work Qt6::Widgets)

# The main-window kit of the master programs: title band, end button, change counters, save on
# close and the return to the launcher.
lumera_add_library(lumera_masterwindow
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MasterWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/MasterWindow.h
    ${CMAKE_CURRENT_LIST_DIR}/MasterLook.cpp ${CMAKE_CURRENT_LIST_DIR}/MasterLook.h
  LINK lumera_shell lumera_controls lumera_common lumera_ui lumera_sys Qt6::Widgets)

# The shared part of the master programs' selective backup and restore windows.
lumera_add_library(lumera_selectivebackup
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SelectiveBackup.cpp ${CMAKE_CURRENT_LIST_DIR}/SelectiveBackup.h
  LINK lumera_masterwindow lumera_backup lumera_controls lumera_common lumera_ui Qt6::Widgets)

# Backups: the master and plan backup modules, the automatic backup archives with the choice of
# their day, and the launcher's exit maintenance that writes them (lumeractl runs it too).
lumera_add_library(lumera_backup
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SelectBackUpDate.cpp ${CMAKE_CURRENT_LIST_DIR}/SelectBackUpDate.h
    ${CMAKE_CURRENT_LIST_DIR}/LM_MasterBKUP.cpp ${CMAKE_CURRENT_LIST_DIR}/LM_MasterBKUP.h
    ${PROJECT_SOURCE_DIR}/lumera/ExitMaintenance.cpp ${PROJECT_SOURCE_DIR}/lumera/ExitMaintenance.h
  LINK lumera_common lumera_lha lumera_controls lumera_ui Qt6::Widgets)
# The plan backup module needs nothing beyond the plan storage, and the plan list in
# lumera_common calls it: it lives beside them.
target_sources(lumera_common PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LM_KKBKUP.cpp ${CMAKE_CURRENT_LIST_DIR}/LM_KKBKUP.h)

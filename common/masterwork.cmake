# The work tables and editing hold of the master programs' data modules.
target_sources(lumera_common PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MasterWork.cpp ${CMAKE_CURRENT_LIST_DIR}/MasterWork.h)

# The plan list, shared by the plan program and the plan data control program.
target_sources(lumera_common PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LMKangoRizirerList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LMKangoRizirerList.h)

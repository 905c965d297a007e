# The suite's shell: the inter-program text channel and the launch protocol.
lumera_add_library(lumera_shell
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/InterProcText.cpp ${CMAKE_CURRENT_LIST_DIR}/InterProcText.h
    ${CMAKE_CURRENT_LIST_DIR}/LaunchProtocol.cpp ${CMAKE_CURRENT_LIST_DIR}/LaunchProtocol.h
  LINK lumera_sys lumera_text lumera_ui lumera_common)

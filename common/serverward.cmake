# Creating a ward's tables on a server.
lumera_add_library(lumera_serverward
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ServerWard.cpp ${CMAKE_CURRENT_LIST_DIR}/ServerWard.h
  LINK lumera_common lumera_server)

# The master restore killed at random moments: every master must stay whole (masterkill.cpp).
add_executable(masterkill ${CMAKE_CURRENT_LIST_DIR}/masterkill.cpp)
set_target_properties(masterkill PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(masterkill PRIVATE lumera_backup lumera_common Qt6::Core)

# The plan restore killed at random moments: every live plan must stay whole (keepkill.cpp).
add_executable(keepkill ${CMAKE_CURRENT_LIST_DIR}/keepkill.cpp)
set_target_properties(keepkill PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(keepkill PRIVATE lumera_backup lumera_common Qt6::Core)

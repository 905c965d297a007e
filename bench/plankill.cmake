# Plan backups, deletions and restores killed at random moments: no half or mixed plan, in the
# installation or in the backup folder, and no debris (plankill.cpp).
add_executable(plankill ${CMAKE_CURRENT_LIST_DIR}/plankill.cpp)
set_target_properties(plankill PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(plankill PRIVATE lumera_backup lumera_common Qt6::Core)

# The kill loop: programs killed at random moments of saves, restores, the automatic backup and
# extractions, each kill followed by the next start's sweep and a check (killloop.cpp).
add_executable(killloop ${CMAKE_CURRENT_LIST_DIR}/killloop.cpp)
set_target_properties(killloop PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(killloop PRIVATE lumera_backup lumera_common Qt6::Core)

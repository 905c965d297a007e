# A ward at work: several workstations on one server for minutes at a time, the plans, the list
# and the care item master used at once, and everything each of them saved checked against the
# server at the end (wardsim.cpp).
add_executable(wardsim ${CMAKE_CURRENT_LIST_DIR}/wardsim.cpp)
set_target_properties(wardsim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(wardsim PRIVATE lumera_itemwell_core lumera_serverward lumera_common Qt6::Widgets)
target_compile_definitions(wardsim PRIVATE LUMERA_PG_CLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/pg-cluster.sh")

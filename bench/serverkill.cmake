# The benches of a ward's server find the throwaway cluster's script in the sources.
set(_lumera_pg_script "${PROJECT_SOURCE_DIR}/scripts/pg-cluster.sh")
# Both engines side by side (bench_server.cpp): the ward is made by the administrator's own moves,
# and the many plans of the list are made with SQLite itself.
if(TARGET bench_server)
  target_link_libraries(bench_server PRIVATE lumera_serverward PkgConfig::SQLITE3)
  target_compile_definitions(bench_server PRIVATE LUMERA_PG_CLUSTER_SCRIPT="${_lumera_pg_script}")
endif()
# A workstation of a ward killed in the middle of plan saves: no half plan, no lost row, no table
# lock left on the server (serverkill.cpp).
add_executable(serverkill ${CMAKE_CURRENT_LIST_DIR}/serverkill.cpp)
set_target_properties(serverkill PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(serverkill PRIVATE lumera_serverward lumera_backup lumera_common Qt6::Core)
target_compile_definitions(serverkill PRIVATE LUMERA_PG_CLUSTER_SCRIPT="${_lumera_pg_script}")

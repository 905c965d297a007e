# The plan list benchmark also opens the plan editor.
if(TARGET bench_planlist AND TARGET lumera_careplot)
  # The set-up renames copied header tables with SQLite itself, which is much quicker than
  # writing thousands of plans through the table engine.
  target_link_libraries(bench_planlist PRIVATE lumera_careplot PkgConfig::SQLITE3)
endif()

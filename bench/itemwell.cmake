# The care item benchmark opens the program's maintenance window.
if(TARGET bench_items AND TARGET lumera_itemwell)
  target_link_libraries(bench_items PRIVATE lumera_itemwell)
endif()

# Archive benchmarks: our packer and extractor against jlha and bsdtar (lha_bench.cpp).
add_executable(lha_bench ${CMAKE_CURRENT_LIST_DIR}/lha_bench.cpp)
set_target_properties(lha_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(lha_bench PRIVATE benchmark::benchmark lumera_lha lumera_common lumera_text Qt6::Core)

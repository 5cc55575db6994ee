# Employee names look-up against a plain hash map built from the same rows.
if(TARGET tv_templates_core)
  add_executable(bench_names_lookup BenchNamesLookup.cpp)
  target_link_libraries(bench_names_lookup PRIVATE tv_templates_core)
  set_target_properties(bench_names_lookup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

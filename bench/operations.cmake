# Storing a template backup against a plain multi-row insert.
add_executable(bench_backup_templates ${CMAKE_CURRENT_LIST_DIR}/BenchBackupTemplates.cpp)
target_link_libraries(bench_backup_templates PRIVATE tv_operations_core tv_testsupport)
set_target_properties(bench_backup_templates PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

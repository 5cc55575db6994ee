# The user-store download through the terminal session against an emulated
# terminal: over loopback at full speed and at emulated serial line speeds.
add_executable(bench_terminal_download ${CMAKE_CURRENT_LIST_DIR}/BenchTerminalDownload.cpp)
target_link_libraries(bench_terminal_download PRIVATE tv_terminal tv_emulator_core)
target_compile_definitions(bench_terminal_download PRIVATE TV_BENCH_PROGRAM_DIR="${TV_PROGRAM_DIR}")
set_target_properties(bench_terminal_download PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_terminal_download rsidll32)

# Shared build helpers.

# tv_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [GUI] [LABELS <labels...>])
# Builds a Qt Test executable into build/tests and registers it with CTest.
# Every test runs on the offscreen platform so no window ever needs a display.
function(tv_add_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test tv_testsupport ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TV_PROGRAM_DIR=${TV_PROGRAM_DIR};TV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Copies the runtime folders (skins, deployment files) next to the programs.
function(tv_lay_out_program_folder)
  add_custom_target(program_folder ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_PROGRAM_DIR}/Data
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_PROGRAM_DIR}/System
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_PROGRAM_DIR}/Skin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_PROGRAM_DIR}/Updates
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources/Skin ${TV_PROGRAM_DIR}/Skin
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources/Data ${TV_PROGRAM_DIR}/Data
    COMMENT "Laying out the program folder in ${TV_PROGRAM_DIR}")
endfunction()

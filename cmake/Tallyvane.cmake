# Shared build helpers.

# What every target of the project carries: warnings, and includes rooted at
# src/ so that every include line names the folder it reaches into.
add_library(tv_common INTERFACE)
target_compile_options(tv_common INTERFACE -Wall -Wextra)
target_include_directories(tv_common INTERFACE ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)

# The program's own code adds Qt's strict string conversions: every text is
# a QString by intent (QStringLiteral, QLatin1String, fromUtf8), never by an
# implicit conversion from bytes. Tests keep the plain literals of QCOMPARE.
add_library(tv_config INTERFACE)
target_link_libraries(tv_config INTERFACE tv_common)
target_compile_definitions(tv_config INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_USE_QSTRINGBUILDER
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

# tv_library(<name> SOURCES <files...> [PUBLIC <targets...>] [PRIVATE <targets...>])
# A static library of the program with the common configuration.
function(tv_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC tv_common ${L_PUBLIC} PRIVATE tv_config ${L_PRIVATE})
endfunction()

# tv_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [GUI] [TIMEOUT <s>] [LABELS <labels...>])
# Builds a Qt Test executable into build/tests and registers it with CTest.
# Every test runs on the offscreen platform so no window ever needs a display;
# GUI tests carry the label "gui", so `ctest -LE gui` runs the engine alone.
# Every test but the windows' is also collected for the target engine_tests.
function(tv_add_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(NOT T_GUI)
    set_property(GLOBAL APPEND PROPERTY TV_ENGINE_TESTS ${T_NAME})
  endif()
  target_link_libraries(${T_NAME} PRIVATE tv_common Qt6::Test tv_testsupport ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TV_PROGRAM_DIR=${TV_PROGRAM_DIR};TV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  set(labels ${T_LABELS})
  if(T_GUI)
    list(APPEND labels gui)
  endif()
  if(labels)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# tv_add_bench(<name> <sources...> LIBS <targets...>)
# A benchmark program in build/bench (not part of the test run).
function(tv_add_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE tv_config ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Copies the runtime folders (skins, deployment files, the manual) next to the programs.
function(tv_lay_out_program_folder)
  add_custom_target(program_folder ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_PROGRAM_DIR}/Data
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_PROGRAM_DIR}/System
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_PROGRAM_DIR}/Skin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_PROGRAM_DIR}/Updates
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources/Skin ${TV_PROGRAM_DIR}/Skin
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources/Data ${TV_PROGRAM_DIR}/Data
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_PROGRAM_DIR}/Help
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/docs/manual.md ${TV_PROGRAM_DIR}/Help/manual.md
    COMMENT "Laying out the program folder in ${TV_PROGRAM_DIR}")
endfunction()

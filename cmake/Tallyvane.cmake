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

# Precompiled headers: the Qt and standard headers nearly every file includes
# are parsed once per kind of target, not once per file. A header can only be
# shared by compiles with the same flags (defines, -fPIC or -fPIE,
# sanitizers), so there is one per kind: the engine libraries, the window
# libraries, and the engine tests and the window tests of each tests folder
# (Qt Test gives every test program its folder as a define, which the test
# headers read). Each is made by a target of its own (tv_pch_*) that the
# others reuse. -DTV_PRECOMPILED_HEADERS=OFF builds without them (a file that
# forgot an include then fails to compile).
option(TV_PRECOMPILED_HEADERS "Precompile the common Qt headers" ON)
set(TV_PCH_CORE <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QObject> <QString> <QStringList> <QVariant> <algorithm> <functional> <memory> <optional> <vector>)
set(TV_PCH_WIDGETS <QAction> <QApplication> <QDialog> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit>
  <QMenu> <QPainter> <QPushButton> <QTreeWidget> <QVBoxLayout> <QWidget>)
# Nearly every test includes <QtTest>, which brings the whole of QtCore.
set(TV_PCH_TEST <QtTest> <QSqlDatabase> <QSqlError> <QSqlQuery>)

if(TV_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  # ccache caches compiles that use a precompiled header only when told to
  # ignore what such a header cannot show it: the defines and __TIME__ inside
  # it, and the header's own fresh time stamp.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# tv_pch_maker(<name> LIBRARY|EXECUTABLE HEADERS <headers...> LIBS <targets...>)
# The target whose precompiled header the targets of one kind reuse: a
# library for the libraries (-fPIC), a program for the programs (-fPIE).
function(tv_pch_maker name kind)
  cmake_parse_arguments(P "" "" "HEADERS;LIBS" ${ARGN})
  if(kind STREQUAL "LIBRARY")
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PchMaker.cpp)
  else()
    add_executable(${name} ${PROJECT_SOURCE_DIR}/cmake/PchMaker.cpp)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
  endif()
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

if(TV_PRECOMPILED_HEADERS)
  tv_pch_maker(tv_pch_engine LIBRARY HEADERS ${TV_PCH_CORE} LIBS tv_config Qt6::Core)
  tv_pch_maker(tv_pch_widgets LIBRARY HEADERS ${TV_PCH_CORE} ${TV_PCH_WIDGETS} LIBS tv_config Qt6::Widgets)
endif()

# tv_reuse_pch(<target> <maker>): <target> compiles with the header of <maker>.
function(tv_reuse_pch target maker)
  if(TV_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${maker})
  endif()
endfunction()

# tv_library(<name> SOURCES <files...> [PUBLIC <targets...>] [PRIVATE <targets...>])
# A static library of the program with the common configuration.
function(tv_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC tv_common ${L_PUBLIC} PRIVATE tv_config ${L_PRIVATE})
  if("Qt6::Widgets" IN_LIST L_PUBLIC OR "Qt6::Widgets" IN_LIST L_PRIVATE)
    tv_reuse_pch(${name} tv_pch_widgets)
  else()
    tv_reuse_pch(${name} tv_pch_engine)
  endif()
endfunction()

# tv_test_pch(<test> <gui>): the test reuses the precompiled header of the
# tests of its kind in its folder, made once a second such test appears (one
# test alone gains nothing from it).
function(tv_test_pch test gui)
  if(NOT TV_PRECOMPILED_HEADERS)
    return()
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${folder}" maker)
  set(headers ${TV_PCH_CORE} ${TV_PCH_TEST})
  set(libs tv_common Qt6::Test Qt6::Sql Qt6::Network)
  if(gui)
    set(maker tv_pch_gui_${maker})
    list(APPEND headers ${TV_PCH_WIDGETS})
    list(APPEND libs Qt6::Widgets)
  else()
    set(maker tv_pch_${maker})
  endif()
  get_directory_property(first TV_PCH_FIRST_${maker})
  if(TARGET ${maker})
    tv_reuse_pch(${test} ${maker})
  elseif(first)
    tv_pch_maker(${maker} EXECUTABLE HEADERS ${headers} LIBS ${libs})
    tv_reuse_pch(${first} ${maker})
    tv_reuse_pch(${test} ${maker})
  else()
    set_directory_properties(PROPERTIES TV_PCH_FIRST_${maker} ${test})
  endif()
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
  tv_test_pch(${T_NAME} ${T_GUI})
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
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/docs/images ${TV_PROGRAM_DIR}/Help/images
    COMMENT "Laying out the program folder in ${TV_PROGRAM_DIR}")
endfunction()

# `cmake --install` puts the program folder (programs, terminal library,
# Data/, Skin/, System/) in <prefix>/lib/tallyvane, links the desk and the
# command line into <prefix>/bin, and installs the desktop entry and the icon.
include(GNUInstallDirs)
set(TV_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/tallyvane)
set(TV_INSTALL_RELATIVE_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/tallyvane)

install(TARGETS vanedesk updater vaneadmin handpunch-emulator
  RUNTIME DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR})
install(TARGETS rsidll32
  LIBRARY DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR})
install(TARGETS fkparse
  RUNTIME DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/System)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Skin/ DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/Skin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Data/ DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/Data)
install(DIRECTORY DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/Updates)
install(FILES ${PROJECT_SOURCE_DIR}/docs/manual.md DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/Help)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images/ DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/Help/images)

configure_file(${PROJECT_SOURCE_DIR}/resources/tallyvane.desktop.in ${CMAKE_BINARY_DIR}/tallyvane.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tallyvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

file(RELATIVE_PATH TV_BIN_TO_PROGRAM_DIR /${CMAKE_INSTALL_BINDIR} /${TV_INSTALL_RELATIVE_PROGRAM_DIR})
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  foreach(program vanedesk vaneadmin)
    file(CREATE_LINK \"${TV_BIN_TO_PROGRAM_DIR}/\${program}\" \"\${bin}/\${program}\" SYMBOLIC)
  endforeach()")

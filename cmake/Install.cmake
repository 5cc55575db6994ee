# `cmake --install` and the Debian package (`scripts/package.sh`, CPack's DEB
# generator) lay out the same installed copy:
#
#   <prefix>/lib/tallyvane      the program folder: programs, terminal library,
#                               Data/ (sample names sheet), Skin/, Help/, System/
#                               (fkparse, sheetread, the installed-copy mark)
#   <prefix>/bin                vanedesk and vaneadmin (links into the program folder)
#   <prefix>/share/applications the desktop entry, its Exec= under the prefix
#   <prefix>/share/icons        the program icon
#   <prefix>/lib/systemd/system the fleet runner's units (disabled)
#
# An installed copy never writes into its program folder: settings and the
# system database go to each user's folders (base/InstallationPaths), updates
# come from the package manager.
include(GNUInstallDirs)
set(TV_INSTALL_RELATIVE_PROGRAM_DIR lib/tallyvane)

install(TARGETS vanedesk updater vaneadmin handpunch-emulator
  RUNTIME DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR})
install(TARGETS rsidll32
  LIBRARY DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR})
install(TARGETS fkparse sheetread
  RUNTIME DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/System)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/installed-copy DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/System)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Skin/ DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/Skin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Data/ DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/Data)
install(FILES ${PROJECT_SOURCE_DIR}/docs/manual.md DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/Help)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images/ DESTINATION ${TV_INSTALL_RELATIVE_PROGRAM_DIR}/Help/images)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES
    ${PROJECT_SOURCE_DIR}/packaging/systemd/tallyvane-backup.service
    ${PROJECT_SOURCE_DIR}/packaging/systemd/tallyvane-backup.timer
    ${PROJECT_SOURCE_DIR}/packaging/systemd/tallyvane-poll.service
    ${PROJECT_SOURCE_DIR}/packaging/systemd/tallyvane-poll.timer
    ${PROJECT_SOURCE_DIR}/packaging/systemd/tallyvane-payroll.service
    ${PROJECT_SOURCE_DIR}/packaging/systemd/tallyvane-payroll.timer
  DESTINATION lib/systemd/system)

# Made at install time, so that the links and the desktop entry name the
# prefix installed into (the package's /usr as well as `--prefix P`).
file(RELATIVE_PATH TV_BIN_TO_PROGRAM_DIR /${CMAKE_INSTALL_BINDIR} /${TV_INSTALL_RELATIVE_PROGRAM_DIR})
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  foreach(program vanedesk vaneadmin)
    file(CREATE_LINK \"${TV_BIN_TO_PROGRAM_DIR}/\${program}\" \"\${bin}/\${program}\" SYMBOLIC)
  endforeach()
  set(TV_INSTALL_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}/${TV_INSTALL_RELATIVE_PROGRAM_DIR}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/resources/tallyvane.desktop.in\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/tallyvane.desktop\" @ONLY)")

include(cmake/Package.cmake)

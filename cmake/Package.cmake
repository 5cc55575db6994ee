# The Debian package of the installed copy (cmake/Install.cmake):
# `scripts/package.sh` builds the programs and runs CPack in build/package.
# Dependencies come from the binaries (dpkg-shlibdeps) plus the Qt plugins the
# programs load at run time (database drivers, platform plugins).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyvane)
set(CPACK_PACKAGE_VENDOR "Tallyvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tallyvane developers <developers@tallyvane.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administration desk for HandPunch hand-geometry time terminals")
set(CPACK_PACKAGE_DESCRIPTION
  "Tallyvane runs a network of HandPunch hand-geometry time terminals (HP2K,\n"
  "HP3K, HP4K, HKCR, HKII): a tree of groups and machines, operations over many\n"
  "terminals at once, a database backup of every employee's hand template,\n"
  "punch collection for payroll and remote enrollment. The package holds the\n"
  "desk (vanedesk), the command-line administration (vaneadmin), a terminal\n"
  "emulator for training, and systemd units for scheduled backups and punch\n"
  "polls (disabled until enabled).")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, passwd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-odbc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's copyright file and changelog.
set(TV_PACKAGE_DOC_DIR ${CMAKE_BINARY_DIR}/package-doc)
file(MAKE_DIRECTORY ${TV_PACKAGE_DOC_DIR})
add_custom_command(OUTPUT ${TV_PACKAGE_DOC_DIR}/changelog.gz
  COMMAND sh -c "sed 's/@VERSION@/${PROJECT_VERSION}/' '${PROJECT_SOURCE_DIR}/packaging/debian/changelog' | gzip -9n > '${TV_PACKAGE_DOC_DIR}/changelog.gz'"
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(package_doc ALL DEPENDS ${TV_PACKAGE_DOC_DIR}/changelog.gz)
install(FILES ${TV_PACKAGE_DOC_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tallyvane)

# The package needs only the programs, not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)

# The Debian package: "cpack -G DEB" in the build folder packs what "cmake --install" installs
# (both programs, desktop entry, icon, file type, metainfo, manual pages, completions), with the
# README, the licence, the copyright file and the changelog under share/doc/kormo-utilities.

set(KORMO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kormo-utilities)
install(FILES README.md LICENSE DESTINATION ${KORMO_DOC_DIR})
install(FILES packaging/copyright.in DESTINATION ${KORMO_DOC_DIR} RENAME copyright)
# Debian keeps changelogs compressed; -n leaves the time out, so the bytes are the same each build.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9nc '${PROJECT_SOURCE_DIR}/packaging/changelog' > '${PROJECT_BINARY_DIR}/packaging/changelog.gz'"
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(kormo_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${KORMO_DOC_DIR})

set(KORMO_PACKAGE_MAINTAINER
    "The Kormo Utilities developers <kormo-utilities@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kormo-utilities)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kormo Utilities developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert, encrypt and analyze Kormo character files")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool with a Japanese window, and the command-line tool kormo-cli,\n\
for people who write characters for the Kormo engine 2.10: Convert migrates\n\
a 2.00 character to the 2.10 layout with a report, Dr.Pelmo diagnoses a\n\
character, Encrypt enciphers and deciphers files in one batch with backups,\n\
and Analyzer lays a one-line script out over lines and joins it back.\n\
Character files are Shift_JIS text, read and written byte for byte.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORMO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, so not found by shlibdeps: Qt's platform plugins (the window on X11), the SVG icon
# engine (the icon), Qt's Japanese texts and a Japanese font (a virtual package several provide).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, \
fonts-ipafont-gothic | fonts-japanese-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

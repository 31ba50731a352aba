# The Debian packages: "cpack -G DEB" in the build folder packs what "cmake --install" installs,
# in two packages. kormo-cli holds the command line (the program, its manual page, the bash, zsh
# and fish completions, the sample character) and needs no Qt; kormo-utilities holds the window
# (program, desktop entry, icons, file type, metainfo, manual page) and depends on kormo-cli of
# the same version. Each has its README, copyright file and changelog under share/doc/<package>.
# With SOURCE_DATE_EPOCH (the last commit's when the build sets none) two builds give the same
# bytes.

foreach(component cli window)
  if(component STREQUAL "cli")
    set(package kormo-cli)
  else()
    set(package kormo-utilities)
  endif()
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${package})
  install(FILES packaging/README DESTINATION ${doc_dir} COMPONENT ${component})
  install(FILES packaging/copyright.in DESTINATION ${doc_dir} RENAME copyright
          COMPONENT ${component})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${doc_dir}
          COMPONENT ${component})
endforeach()
install(DIRECTORY examples/hinata DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kormo-cli/examples
        COMPONENT cli)
install(FILES packaging/lintian/kormo-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        COMPONENT cli)
# Debian keeps changelogs compressed; -n leaves the time out, so the bytes are the same each build.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9nc '${PROJECT_SOURCE_DIR}/packaging/changelog' > '${PROJECT_BINARY_DIR}/packaging/changelog.gz'"
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(kormo_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)

set(KORMO_PACKAGE_MAINTAINER
    "The Kormo Utilities developers <kormo-utilities@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kormo-utilities)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kormo Utilities developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET kormo-utilities)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORMO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kormo-cli)
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "Kormo character files from the command line\n\
kormo-cli, for people who write characters for the Kormo engine 2.10 and\n\
for scripts and CI: migrate a 2.00 character to the 2.10 layout with a\n\
report, diagnose a character, encipher and decipher files in one batch\n\
with backups, and lay a one-line script out over lines and join it back.\n\
Character files are Shift_JIS text, read and written byte for byte. It\n\
needs no graphical libraries; the window is in kormo-utilities.")
set(CPACK_DEBIAN_CLI_DESCRIPTION "${CPACK_COMPONENT_CLI_DESCRIPTION}")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME kormo-utilities)
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
    "Kormo character files in a Japanese window\n\
A desktop tool for people who write characters for the Kormo engine 2.10:\n\
Convert migrates a 2.00 character to the 2.10 layout with a report,\n\
Dr.Pelmo diagnoses a character, Encrypt enciphers and deciphers files in\n\
one batch with backups, and Analyzer lays a one-line script out over lines\n\
and joins it back. Character files are Shift_JIS text, read and written\n\
byte for byte. The command line is in kormo-cli.")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "${CPACK_COMPONENT_WINDOW_DESCRIPTION}")
# Not linked, so not found by shlibdeps: the command line of the same version, Qt's platform
# plugins (the window on X11; Wayland's plugin would pull QML in, so it is left to the desktop),
# the SVG icon engine, Qt's Japanese texts and a Japanese font (a virtual package several provide).
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS
    "kormo-cli (= ${PROJECT_VERSION}), qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, \
fonts-ipafont-gothic | fonts-japanese-gothic")
# cpack reads SOURCE_DATE_EPOCH for the files' dates: the build's date when the caller sets none.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpack_project.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
     "if(\"\$ENV{SOURCE_DATE_EPOCH}\" STREQUAL \"\")\n  set(ENV{SOURCE_DATE_EPOCH} \"${KORMO_SOURCE_DATE_EPOCH}\")\nendif()\n")
include(CPack)

# The manual pages and shell completions, made at build time by kormo-make-docs from kormo-cli's
# command declarations (and, for kormo-utilities(1), the window program's --help), and installed
# where a Debian system looks for them. Manual pages are gzipped without a time stamp.
set(KORMO_DOCS_DIR ${PROJECT_BINARY_DIR}/manuals)
set(KORMO_DOCS_OUT ${KORMO_DOCS_DIR}/kormo-cli.1.gz ${KORMO_DOCS_DIR}/kormo-cli.bash
                   ${KORMO_DOCS_DIR}/_kormo-cli ${KORMO_DOCS_DIR}/kormo-cli.fish)
set(KORMO_DOCS_ARGS ${KORMO_DOCS_DIR})
set(KORMO_DOCS_DEPENDS kormo-make-docs)
set(KORMO_DOCS_WINDOW "")
if(TARGET kormo-utilities)
  list(APPEND KORMO_DOCS_OUT ${KORMO_DOCS_DIR}/kormo-utilities.1.gz)
  list(APPEND KORMO_DOCS_ARGS ${KORMO_DOCS_DIR}/window-help.txt)
  list(APPEND KORMO_DOCS_DEPENDS kormo-utilities)
  set(KORMO_DOCS_WINDOW
      COMMAND sh -c "'$<TARGET_FILE:kormo-utilities>' --help > '${KORMO_DOCS_DIR}/window-help.txt'")
endif()
add_custom_command(
  OUTPUT ${KORMO_DOCS_OUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORMO_DOCS_DIR}
  ${KORMO_DOCS_WINDOW}
  COMMAND ${CMAKE_COMMAND} -E env "SOURCE_DATE_EPOCH=${KORMO_SOURCE_DATE_EPOCH}"
          $<TARGET_FILE:kormo-make-docs> ${KORMO_DOCS_ARGS}
  COMMAND sh -c "for page in '${KORMO_DOCS_DIR}'/*.1; do gzip -9nf \"$page\"; done"
  DEPENDS ${KORMO_DOCS_DEPENDS}
  VERBATIM)
add_custom_target(kormo_manuals ALL DEPENDS ${KORMO_DOCS_OUT})

install(FILES ${KORMO_DOCS_DIR}/kormo-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
if(TARGET kormo-utilities)
  install(FILES ${KORMO_DOCS_DIR}/kormo-utilities.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT window)
endif()
install(FILES ${KORMO_DOCS_DIR}/kormo-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kormo-cli
        COMPONENT cli)
install(FILES ${KORMO_DOCS_DIR}/_kormo-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        COMPONENT cli)
install(FILES ${KORMO_DOCS_DIR}/kormo-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT cli)

# The Japanese manual pages (man -L ja), written by hand in docs/man/ja, dated as the English
# ones (the day of SOURCE_DATE_EPOCH, else the release's) and gzipped beside them.
if(KORMO_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set(kormo_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${KORMO_SOURCE_DATE_EPOCH}")
  string(TIMESTAMP KORMO_PAGE_DATE "%Y-%m-%d" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${kormo_saved_epoch}")
else()
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/core/version.h.in KORMO_PAGE_DATE REGEX "kReleaseDate")
  string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+" KORMO_PAGE_DATE "${KORMO_PAGE_DATE}")
endif()
set(KORMO_JA_PAGES kormo-cli)
if(TARGET kormo-utilities)
  list(APPEND KORMO_JA_PAGES kormo-utilities)
endif()
set(KORMO_JA_MANUALS)
foreach(page IN LISTS KORMO_JA_PAGES)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/ja/${page}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "^(\\.TH [^ ]+ 1 )\"[^\"]*\"" "\\1\"${KORMO_PAGE_DATE}\"" text "${text}")
  file(WRITE ${KORMO_DOCS_DIR}/ja/${page}.1.in "${text}")
  set(gz ${KORMO_DOCS_DIR}/ja/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND sh -c "gzip -9nc '${KORMO_DOCS_DIR}/ja/${page}.1.in' > '${gz}'"
                     DEPENDS ${KORMO_DOCS_DIR}/ja/${page}.1.in VERBATIM)
  list(APPEND KORMO_JA_MANUALS ${gz})
endforeach()
add_custom_target(kormo_ja_manuals ALL DEPENDS ${KORMO_JA_MANUALS})
install(FILES ${KORMO_DOCS_DIR}/ja/kormo-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1
        COMPONENT cli)
if(TARGET kormo-utilities)
  install(FILES ${KORMO_DOCS_DIR}/ja/kormo-utilities.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1
          COMPONENT window)
endif()

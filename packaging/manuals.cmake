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

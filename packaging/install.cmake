# Running and installing the program. The application folder is the
# executable's folder, so skins and help sit beside the program: in the
# build folder (copied after each build) and in <prefix>/lib/quorvex when
# installed, with <prefix>/bin/quorvex a link to it. The desktop finds the
# entry and the icon under <prefix>/share.
include(GNUInstallDirs)

set(QUORVEX_APP_DIR ${CMAKE_INSTALL_LIBDIR}/quorvex)

add_custom_command(TARGET quorvex POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:quorvex>/skins
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/skins $<TARGET_FILE_DIR:quorvex>/skins
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:quorvex>/help
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/help $<TARGET_FILE_DIR:quorvex>/help
  VERBATIM)

install(TARGETS quorvex RUNTIME DESTINATION ${QUORVEX_APP_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/skins/ DESTINATION ${QUORVEX_APP_DIR}/skins
  FILES_MATCHING PATTERN "*.sui")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/help/ DESTINATION ${QUORVEX_APP_DIR}/help)
install(CODE "
  set(bin \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(RELATIVE_PATH target \"${CMAKE_INSTALL_FULL_BINDIR}\" \"${CMAKE_INSTALL_FULL_LIBDIR}/quorvex/quorvex\")
  file(REMOVE \"\${bin}/quorvex\")
  file(CREATE_LINK \"\${target}\" \"\${bin}/quorvex\" SYMBOLIC)
  message(STATUS \"Installing: \${bin}/quorvex -> \${target}\")
")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quorvex.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quorvex.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

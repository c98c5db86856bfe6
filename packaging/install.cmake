# Running and installing the program. The application folder is the
# executable's folder, so skins and help sit beside the program: in the
# build folder (copied after each build) and in <prefix>/lib/quorvex when
# installed, with <prefix>/bin/quorvex a relative link to it. The desktop
# finds the entry and the icon under <prefix>/share.
#
# Every destination is relative and every path made by code is taken from
# the prefix at install time, so `cmake --install build --prefix P` puts all
# of it under P (and under $DESTDIR/P when staged) and nothing elsewhere.
include(GNUInstallDirs)

set(QUORVEX_APP_DIR ${CMAKE_INSTALL_LIBDIR}/quorvex)

add_custom_command(TARGET quorvex POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:quorvex>/skins
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/skins $<TARGET_FILE_DIR:quorvex>/skins
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:quorvex>/help
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/help $<TARGET_FILE_DIR:quorvex>/help
  VERBATIM)

# Qt's Chinese texts (standard buttons, file dialogs) come from the Qt the
# program runs with; a copy beside the program serves a machine whose Qt
# lacks them (scripts/setup.sh installs them for the build).
find_file(QUORVEX_QT_CHINESE qtbase_zh_CN.qm
  PATHS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS} /usr/share/qt6/translations
  NO_DEFAULT_PATH)
if(QUORVEX_QT_CHINESE)
  add_custom_command(TARGET quorvex POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:quorvex>/translations
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUORVEX_QT_CHINESE} $<TARGET_FILE_DIR:quorvex>/translations/
    VERBATIM)
  install(FILES ${QUORVEX_QT_CHINESE} DESTINATION ${QUORVEX_APP_DIR}/translations)
else()
  message(WARNING "qtbase_zh_CN.qm not found: Qt's dialogs stay in English (run scripts/setup.sh)")
endif()

install(TARGETS quorvex RUNTIME DESTINATION ${QUORVEX_APP_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/skins/ DESTINATION ${QUORVEX_APP_DIR}/skins
  FILES_MATCHING PATTERN "*.sui")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/help/ DESTINATION ${QUORVEX_APP_DIR}/help)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quorvex.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The command link and the desktop entry are made at install time, from the
# prefix given then (install_time.cmake).
file(RELATIVE_PATH QUORVEX_BIN_TO_APP
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${QUORVEX_APP_DIR}/quorvex)
install(CODE "
  set(QUORVEX_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(QUORVEX_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(QUORVEX_BIN_TO_APP \"${QUORVEX_BIN_TO_APP}\")
  set(QUORVEX_DESKTOP_ENTRY \"${CMAKE_SOURCE_DIR}/packaging/quorvex.desktop\")
  include(\"${CMAKE_SOURCE_DIR}/packaging/install_time.cmake\")
")

# The install as the README describes it, into a fresh prefix.
add_test(NAME install_under_prefix
  COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/check_install.sh ${CMAKE_BINARY_DIR})

# Run by `cmake --install` with CMAKE_INSTALL_PREFIX as given then (and
# DESTDIR when staging), after the program's files are in place:
#   <prefix>/<bin>/quorvex   a link relative to its own folder, so it stays
#                            right when the tree is staged or moved whole;
#   <prefix>/<data>/applications/quorvex.desktop
#                            the entry with the command's full installed path,
#                            so the menu starts it also when <prefix>/<bin> is
#                            not on the session's PATH.
# In: QUORVEX_BINDIR, QUORVEX_DATADIR (relative), QUORVEX_BIN_TO_APP (the
# link's target), QUORVEX_DESKTOP_ENTRY (the entry's source).
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

set(bin "${root}/${QUORVEX_BINDIR}")
file(MAKE_DIRECTORY "${bin}")
file(REMOVE "${bin}/quorvex")
file(CREATE_LINK "${QUORVEX_BIN_TO_APP}" "${bin}/quorvex" SYMBOLIC)
message(STATUS "Installing: ${bin}/quorvex -> ${QUORVEX_BIN_TO_APP}")

# Inside the quotes of an Exec argument, ", `, $ and \ are escaped with a
# backslash, and the entry's own string escaping doubles every backslash.
set(command "${CMAKE_INSTALL_PREFIX}/${QUORVEX_BINDIR}/quorvex")
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" command "${command}")
string(REPLACE "\\" "\\\\" command "${command}")
file(READ "${QUORVEX_DESKTOP_ENTRY}" entry)
string(REPLACE "\nExec=quorvex " "\nExec=\"${command}\" " entry "${entry}")
set(applications "${root}/${QUORVEX_DATADIR}/applications")
file(MAKE_DIRECTORY "${applications}")
file(WRITE "${applications}/quorvex.desktop" "${entry}")
message(STATUS "Installing: ${applications}/quorvex.desktop")

list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${bin}/quorvex" "${applications}/quorvex.desktop")

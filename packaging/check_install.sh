#!/usr/bin/env bash
# Installs the built program the way the README says, into a fresh prefix,
# and checks that everything lands under that prefix and nowhere else:
#   1. staged with DESTDIR: every file of the stage lies under stage/prefix;
#   2. straight into the prefix: the command <prefix>/bin/quorvex leads to the
#      installed program, the desktop entry names it, the icon is there.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

prefix="$work/pre fix"  # a blank in the name, as home folders may have
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
outside=$(cd "$stage" && find . -mindepth 1 \( -type f -o -type l \) | grep -v "^\./${prefix#/}/" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -L "$prefix/bin/quorvex" ] || fail "no command link $prefix/bin/quorvex"
[ "$(readlink -f "$prefix/bin/quorvex")" = "$(readlink -f "$prefix/lib/quorvex/quorvex")" ] ||
  fail "$prefix/bin/quorvex does not lead to the program"
[ -x "$prefix/lib/quorvex/quorvex" ] || fail "no program in $prefix/lib/quorvex"
for f in "lib/quorvex/skins/SportsBlack.sui" "lib/quorvex/help/index.html" \
         "share/icons/hicolor/scalable/apps/quorvex.svg" "share/applications/quorvex.desktop"; do
  [ -f "$prefix/$f" ] || fail "missing $prefix/$f"
done
# Qt's Chinese catalogue goes along when the build found one.
if [ -f "$build/app/translations/qtbase_zh_CN.qm" ]; then
  [ -f "$prefix/lib/quorvex/translations/qtbase_zh_CN.qm" ] || fail "missing Qt's Chinese catalogue"
fi
grep -qxF "Exec=\"$prefix/bin/quorvex\" %F" "$prefix/share/applications/quorvex.desktop" ||
  fail "the desktop entry does not name $prefix/bin/quorvex"
echo "installed under $prefix only"

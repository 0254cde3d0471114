#!/bin/sh
# Makes the Debian package in a build folder with cpack and checks it:
# lintian (no errors), the desktop entry, and the AppStream data (pedantic;
# offline, so the addresses it names are not fetched).
#
# usage: dist/make_package.sh [BUILD_DIR [install]]     (default: build)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build"}
cd "$build"
umask 022
rm -f quobs_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
deb=$(ls quobs_*.deb)
desktop-file-validate "$src/dist/quobs.desktop"
appstreamcli validate --pedantic --no-net "$src/dist/io.quobs.quobs.metainfo.xml"
# Errors fail the check; warnings are shown.
lintian --fail-on error "$deb"
echo "package: $build/$deb"

# With "install": install it with apt, start the game as its desktop entry
# says under Xvfb, and wait for its window.
[ "${2:-}" = install ] || exit 0
apt-get install -y -qq "./$deb" >apt.log 2>&1 || { cat apt.log; exit 1; }
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/quobs.desktop)
n=140
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
home=$(mktemp -d)
sleep 1
# A desktop session's PATH, which holds /usr/games.
DISPLAY=":$n" HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games \
  $exec_line >"$home/game.log" 2>&1 &
game=$!
found=
for _ in $(seq 50); do
  if DISPLAY=":$n" xdotool search --name '^Quobs' >/dev/null 2>&1; then found=1; break; fi
  sleep 0.1
done
kill -TERM "$game" 2>/dev/null || true
wait "$game" 2>/dev/null || true
kill "$xvfb"
cat "$home/game.log"
rm -rf "$home"
[ -n "$found" ] || { echo "package: the installed game opened no window"; exit 1; }
echo "package: installed; '$exec_line' from the desktop entry opened the game's window"

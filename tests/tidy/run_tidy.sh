#!/bin/sh
# Runs clang-tidy, with the checks .clang-tidy names, over every source of
# the game, its hosts, its tools and the board server in the build folder's compilation
# database, and fails on any finding, naming it.
#
# usage: run_tidy.sh RUN_CLANG_TIDY BUILD_DIR SOURCE_DIR
set -eu
tidy=$1 build=$2 src=$3
if [ ! -x "$tidy" ]; then
  echo "sources_tidy: run-clang-tidy not found (Debian package clang-tidy; ./quobs deps installs it)"
  exit 1
fi
log="$build/tidy.log"
jobs=$(nproc 2>/dev/null || echo 4)
status=0
"$tidy" -p "$build" -quiet -j "$jobs" \
  "$src/(app|board|engine|hosts|judge|menus|pc|play|png|recording|shell|state|tools)/.*\.cpp\$" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  # The findings without the colours clang-tidy paints them in.
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E ': (warning|error): ' | sort -u | head -n 60
  echo "sources_tidy: clang-tidy found the above (full log: $log)"
  exit 1
fi
echo "sources_tidy: no findings"

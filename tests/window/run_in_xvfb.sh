#!/bin/sh
# Runs a program with DISPLAY on a fresh Xvfb screen of its own.
# usage: run_in_xvfb.sh PROGRAM [ARGS...]     Exits 77 (skipped) without Xvfb.
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "run_in_xvfb: Xvfb not found; skipped"; exit 77; }
n=160
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
  n=$((n + 1))
  [ $n -gt 220 ] && { echo "run_in_xvfb: no free X display number"; exit 1; }
done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
i=0
until [ -e "/tmp/.X11-unix/X$n" ]; do
  i=$((i + 1))
  [ $i -gt 100 ] && { echo "run_in_xvfb: Xvfb did not start"; exit 1; }
  sleep 0.1
done
# In a sanitizer build: X11's, D-Bus's and the GL driver's libraries keep
# allocations to the end of the process, which the leak check would count
# against the program (its own leaks are checked on SDL's offscreen driver).
DISPLAY=":$n" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"

#!/bin/sh
# Runs a program with DISPLAY on a fresh Xvfb screen of its own.
# usage: run_in_xvfb.sh PROGRAM [ARGS...]     Exits 77, which fails the test, without Xvfb.
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "run_in_xvfb: Xvfb not found; the test cannot run"; exit 77; }
. "$(dirname "$0")/xvfb.sh"
dir=$(mktemp -d)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"' EXIT
start_xvfb "$dir" || { echo "run_in_xvfb: Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
# Under the sanitizers the leak check stays on: tests/sanitize.sh keeps SDL
# from loading the system libraries that would leak at unload.
"$@"

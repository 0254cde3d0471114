#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# (the "sanitize" CMake preset, folder build-sanitize/) and runs every test
# there. Any sanitizer report fails the test it happens in, and so this
# script.
#
#   tests/sanitize.sh              configure, build, run all tests
#   tests/sanitize.sh -R faults    extra arguments go to ctest
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-sanitize"
cd "$root"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# SDL's offscreen video loads Mesa's EGL and GL drivers, which leak at
# unload (outside this project, and past symbolising once unloaded). The
# host tests draw through SDL's software renderer here instead.
export SDL_VIDEO_EGL_DRIVER="${SDL_VIDEO_EGL_DRIVER:-no-egl-under-sanitizers.so}"
export SDL_RENDER_DRIVER="${SDL_RENDER_DRIVER:-software}"
# The window runs under Xvfb (window_test, record_test, gamepad_window_test)
# load the same system libraries and unload them at SDL_Quit, which
# LeakSanitizer then reports: Mesa's GLX driver, which SDL loads to back a window's
# framebuffer with a texture unless told to use the X server's own, and
# libdbus, which, with no session bus address, tries to start a bus
# through the X display when SDL looks for its desktop services there.
# Neither is needed here: the framebuffer is the X server's, and the
# session bus an address with nothing behind it.
export SDL_FRAMEBUFFER_ACCELERATION="${SDL_FRAMEBUFFER_ACCELERATION:-0}"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$build/no-session-bus"
# The soak runs a short stretch here: sanitized code is several times slower.
export QUOBS_SOAK_MINUTES="${QUOBS_SOAK_MINUTES:-1}"
# The online table's load tests send a hundred games instead of a thousand.
export QUOBS_BOARD_GAMES="${QUOBS_BOARD_GAMES:-100}"

start=$(date +%s)
if ! cmake --preset sanitize -DQUOBS_WERROR="${QUOBS_WERROR:-OFF}" >"$root/build-sanitize.configure.log" 2>&1; then
  cat "$root/build-sanitize.configure.log" >&2
  echo "sanitize: configure failed" >&2
  exit 1
fi
if ! cmake --build --preset sanitize >"$build/build.log" 2>&1; then
  grep -E 'error|Error' "$build/build.log" | head -n 30 >&2 || true
  echo "sanitize: build failed (full log: $build/build.log)" >&2
  exit 1
fi

status=0
ctest --preset sanitize "$@" >"$build/ctest.log" 2>&1 || status=$?
# The failing tests with their sanitizer reports, then ctest's own summary.
if [[ $status -ne 0 ]]; then
  grep -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: ' "$build/ctest.log" | sort | uniq -c | head -n 30 >&2 || true
fi
sed -n '/tests passed\|tests failed/,$p' "$build/ctest.log"
elapsed=$(( $(date +%s) - start ))
if [[ $status -ne 0 ]]; then
  echo "sanitize: FAILED after ${elapsed}s (full log: $build/ctest.log)" >&2
  exit 1
fi
echo "sanitize: all tests passed under ASan and UBSan in ${elapsed}s"

#!/usr/bin/env bash
# How the game in a window starts on this machine: the time from starting
# zavid to the first picture of the game in the window, and after a few
# seconds of the title its peak memory and its threads, over RUNS starts on
# an Xvfb screen (no GPU there: Mesa would draw in software).
#
#   bench/window_start.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
#
# Needs: Xvfb, xdotool, cc. The first picture is when the game's first
# present reaches SDL (SDL_UpdateWindowSurfaceRects on the window's own
# surface, the second SDL_RenderPresent on a renderer: the first is the
# black window), seen by a small library preloaded into the game.
# QUOBS_ARGS (or its older name ZAVID_ARGS) adds options to the game's
# command line; QUOBS_PRESENTER (or ZAVID_PRESENTER) is passed on as it stands.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build"}
runs=${2:-5}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
for tool in Xvfb xdotool cc; do
  command -v "$tool" >/dev/null || { echo "window_start: $tool not found" >&2; exit 1; }
done
cmake --build "$build" --target zavid game_data >/dev/null

work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/first.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

static void seen(const char* what, int* count, int wanted) {
  if (++*count != wanted) return;
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  fprintf(stderr, "first-picture %s %lld%09ld\n", what, (long long)t.tv_sec, t.tv_nsec);
}
int SDL_UpdateWindowSurfaceRects(void* w, const void* r, int n) {
  static int (*real)(void*, const void*, int);
  static int count;
  if (!real) real = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, __func__);
  int result = real(w, r, n);
  seen("surface", &count, 1);
  return result;
}
void SDL_RenderPresent(void* r) {
  static void (*real)(void*);
  static int count;
  if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, __func__);
  real(r);
  seen("renderer", &count, 2);
}
EOF
cc -shared -fPIC -O2 -o "$work/first.so" "$work/first.c" -ldl

n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
i=0
until DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "window_start: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done

mkdir -p "$work/game" "$work/home"
while read -r f; do cp "$build/data/$f" "$work/game/"; done <"$build/data_files.txt"
echo "machine: $(uname -srm); $(nproc) CPUs; load $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq "$runs"); do
  log="$work/run$r.log"
  start=$(date +%s%N)
  (cd "$work/game" && DISPLAY=":$n" SDL_AUDIODRIVER=dummy HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/share" \
    LD_PRELOAD="$work/first.so" exec "$build/zavid" --data . ${QUOBS_ARGS:-${ZAVID_ARGS:-}} >"$log" 2>&1) &
  game=$!
  sleep 3
  peak=$(awk '/VmHWM/ { print $2 }' "/proc/$game/status")
  threads=$(awk '/Threads/ { print $2 }' "/proc/$game/status")
  libs=$(grep -c -E 'lib(GL|EGL|GLX|gallium|LLVM)[^/]*\.so|dri/' "/proc/$game/maps" || true)
  kill "$game"
  wait "$game" 2>/dev/null || true
  line=$(grep -m1 '^first-picture' "$log" || true)
  [ -n "$line" ] || { echo "window_start: no picture in run $r:"; cat "$log"; exit 1; }
  set -- $line
  awk -v how="$2" -v t="$3" -v s="$start" -v peak="$peak" -v th="$threads" -v gl="$libs" \
    'BEGIN { printf "run: first picture %.1f ms (%s), peak memory %.1f MB, %d threads, %d GL mappings\n",
             (t - s) / 1e6, how, peak / 1024, th, gl }'
done

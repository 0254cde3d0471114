#!/usr/bin/env bash
# The share of one core that the game in a window takes while it shows the
# menus over the attract scene, beside DOSBox showing a 320x200 256-colour
# picture that changes completely at every retrace, in a window of the same
# size, measured over the same minute on two Xvfb screens.
#
#   bench/window_cpu.sh [BUILD_DIR] [SECONDS]     (defaults: build, 60)
#
# Needs: Xvfb, xdotool, nasm, dosbox (Debian packages xvfb xdotool nasm
# dosbox). Prints one line per process: whole process, main thread, and the
# window's size. QUOBS_ARGS (or its older name ZAVID_ARGS) adds options to
# the game's command line.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build"}
seconds=${2:-60}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
for tool in Xvfb xdotool nasm dosbox; do
  command -v "$tool" >/dev/null || { echo "window_cpu: $tool not found" >&2; exit 1; }
done
cmake --build "$build" --target zavid game_data >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_display() {
  local n=$1
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "$n"
}
start_xvfb() {
  Xvfb ":$1" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb$1.log" 2>&1 &
  pids+=($!)
  local i=0
  until DISPLAY=":$1" xdotool getmouselocation >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "window_cpu: Xvfb :$1 did not start" >&2; exit 1; }
    sleep 0.1
  done
}
window_of() {  # DISPLAY NAME-PATTERN PID
  local w="" i=0
  while [ -z "$w" ]; do
    w=$(DISPLAY=$1 xdotool search --name "$2" 2>/dev/null | head -n 1 || true)
    i=$((i + 1)); [ $i -gt 100 ] && { echo "window_cpu: no window '$2' on $1" >&2; exit 1; }
    kill -0 "$3" 2>/dev/null || { echo "window_cpu: process $3 ended early" >&2; exit 1; }
    sleep 0.1
  done
  echo "$w"
}
# utime + stime of a process or one of its threads, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "$1" 2>/dev/null || echo 0; }

d1=$(free_display 70); start_xvfb "$d1"
d2=$(free_display $((d1 + 1))); start_xvfb "$d2"

# The game: past the title into the main menu over the attract scene.
mkdir -p "$work/game" "$work/home"
while read -r f; do cp "$build/data/$f" "$work/game/"; done <"$build/data_files.txt"
(cd "$work/game" && DISPLAY=":$d1" SDL_AUDIODRIVER=dummy HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/share" \
  exec "$build/zavid" --data . --no-pause ${QUOBS_ARGS:-${ZAVID_ARGS:-}} >"$work/game.log" 2>&1) &
game=$!
pids+=($game)
gw=$(window_of ":$d1" '^Quobs' "$game")
sleep 1
DISPLAY=":$d1" xdotool mousemove --window "$gw" 20 20
DISPLAY=":$d1" xdotool key Return

# DOSBox: the fill program, 3x scaling to 960x720 with 4:3 rows, surface output.
mkdir -p "$work/dos"
nasm -f bin -o "$work/dos/FILL.COM" "$src/bench/dosbox/fill.asm"
cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
windowresolution=960x720
[render]
scaler=normal3x
aspect=true
frameskip=0
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$work/dos"
c:
FILL.COM
CONF
# DOSBox is started with the normal HOME: with another one its X11 connection fails.
DISPLAY=":$d2" dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 &
dosbox=$!
pids+=($dosbox)
dw=$(window_of ":$d2" 'DOSBox' "$dosbox")

sleep 3
hz=$(getconf CLK_TCK)
g0=$(ticks /proc/$game/stat); gm0=$(ticks /proc/$game/task/$game/stat)
b0=$(ticks /proc/$dosbox/stat); bm0=$(ticks /proc/$dosbox/task/$dosbox/stat)
t0=$(date +%s.%N)
sleep "$seconds"
g1=$(ticks /proc/$game/stat); gm1=$(ticks /proc/$game/task/$game/stat)
b1=$(ticks /proc/$dosbox/stat); bm1=$(ticks /proc/$dosbox/task/$dosbox/stat)
t1=$(date +%s.%N)
kill -0 "$game" 2>/dev/null || { echo "window_cpu: the game ended early:"; cat "$work/game.log"; exit 1; }
kill -0 "$dosbox" 2>/dev/null || { echo "window_cpu: DOSBox ended early:"; cat "$work/dosbox.log"; exit 1; }

size() { DISPLAY=$1 xdotool getwindowgeometry "$2" | awk '/Geometry/ { print $2 }'; }
share() { awk -v a="$1" -v b="$2" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
  'BEGIN { printf "%.1f", 100 * (b - a) / hz / (t1 - t0) }'; }
echo "machine: $(uname -srm); $(nproc) CPUs; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "over $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }') s, share of one core:"
echo "zavid   process $(share "$g0" "$g1") %  main thread $(share "$gm0" "$gm1") %  window $(size ":$d1" "$gw")  threads $(ls /proc/$game/task | wc -l)"
echo "dosbox  process $(share "$b0" "$b1") %  main thread $(share "$bm0" "$bm1") %  window $(size ":$d2" "$dw")  threads $(ls /proc/$dosbox/task | wc -l)"

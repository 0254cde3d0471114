#!/bin/sh
# A game played in a real window under Xvfb with --record, driven by
# xdotool, then replayed headless from the recording: the replay must pass
# through the same states as the window run (the state logs are the same
# line for line) and, stopped at the moment of the window's F12 screenshot,
# end on the same picture as the screenshot's native 320x200 one. A click
# passes the title, and does not reach the menu after it. The window plays
# with the seed --seed names.
#
# usage: run_record_test.sh GAME DATA_DIR WORK_DIR
# Exits 77, which fails the test, when Xvfb or the picture tools are missing.
set -u

game=$1
data=$2
work=$3

. "$(dirname "$0")/xvfb.sh"
window_test_start record_test "xvfb xdotool netpbm" Xvfb xdotool pngtopnm
# Under the sanitizers the leak check stays on: tests/sanitize.sh keeps SDL
# from loading the system libraries that would leak at unload.
"$game" --data . --no-pause --seed 3141592653 --screenshot-dir "$work/shots" --record "$work/game.rec" \
  --state-log "$work/window.jsonl" >"$work/game.log" 2>&1 &
game_pid=$!

wait_for_window
at() { # screen pixel X Y to a window position (the picture fills the 4:3 window)
  xdotool mousemove --window "$win" $(($1 * WIDTH / 320 + 1)) $(($2 * HEIGHT / 200 + 1))
}

# A click passes the title; about the menus with clicks and keys, a held drag, then a screenshot
# and the window closed.
sleep 1
at 10 10
xdotool click 1
sleep 1
for y in 40 84 125 150 84; do
  at 160 "$y"
  sleep 0.3
  xdotool click 1
  sleep 0.5
done
xdotool key Escape
sleep 0.5
at 60 100
xdotool mousedown 1
for x in 80 120 160 200 240; do
  at "$x" 110
  sleep 0.1
done
xdotool mouseup 1
xdotool type "quobs"
sleep 0.7
xdotool key F12
sleep 0.7
kill -0 "$game_pid" 2>/dev/null || fail "the game ended early (see $work/game.log)"
close_game

head -n 1 "$work/game.rec" | grep -qx '# seed 3141592653' ||
  fail "the first line of $work/game.rec is not the seed --seed named"
# The game that made it, and its data files: their digest as docs/board.md
# defines it, made here with sha256sum; no table was there at the start.
version=$("$game" --version | sed 's/^[^ ]* //')
digest=$(for f in menu.qob aims.qob graphics.gfx zavid.RGB; do
  printf '%s\n%s\n' "$f" "$(wc -c <"$f")"
  cat "$f"
done | sha256sum | cut -d' ' -f1)
sed -n 2p "$work/game.rec" | grep -qx "# game quobs $version data $digest" ||
  fail "line 2 of $work/game.rec is not '# game quobs $version data $digest'"
sed -n 3p "$work/game.rec" | grep -qx '# table' || fail "line 3 of $work/game.rec is not '# table'"
end=$(sed -n 's/^# end //p' "$work/game.rec")
shot=$(sed -n 's/^# shot //p' "$work/game.rec" | tail -n 1)
[ -n "$end" ] || fail "no end line in $work/game.rec"
[ -n "$shot" ] || fail "no screenshot line in $work/game.rec (see $work/game.log)"
first_pass=$(head -n 1 "$work/window.jsonl")
case "$first_pass" in
  *'"game_mode":1,'*'"menu_id":1,'*'"chosen_item":0,'*'"mouse_buttons":0,'*) ;;
  *) fail "the click did not pass the title, or reached the menu: '$(echo "$first_pass" | cut -c1-300)'" ;;
esac
events=$(grep -c -v '^#' "$work/game.rec")
[ "$events" -ge 10 ] || fail "only $events inputs recorded in $work/game.rec"
native=$(ls "$work"/shots/*-native.png 2>/dev/null | head -n 1)
[ -n "$native" ] || fail "F12 wrote no native picture (see $work/game.log)"

"$game" --headless --data . --input "$work/game.rec" --until-ms "$end" \
  --state-log "$work/replay.jsonl" >"$work/replay.log" 2>&1 || fail "replay failed (see $work/replay.log)"
cmp -s "$work/window.jsonl" "$work/replay.jsonl" ||
  fail "the replay went another way: $(cmp "$work/window.jsonl" "$work/replay.jsonl" 2>&1) ($work)"
"$game" --headless --data . --input "$work/game.rec" --until-ms "$shot" \
  --shot "end:$work/replay.png" >"$work/replay_shot.log" 2>&1 || fail "replay to the screenshot failed"
pngtopnm "$native" >"$work/native.ppm" && pngtopnm "$work/replay.png" >"$work/replay.ppm" ||
  fail "cannot read the pictures"
cmp -s "$work/native.ppm" "$work/replay.ppm" ||
  fail "the replay's picture at the screenshot differs from the window's ($work)"
echo "record_test: $events inputs, $(wc -l <"$work/window.jsonl") passes replayed to the same states and picture"
exit 0

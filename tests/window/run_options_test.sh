#!/bin/sh
# The options applied in the window are kept for the next start: a game
# under Xvfb, driven by xdotool, steps the gravity up in the options menu
# and applies it (the title bar says they are kept), and is closed; started again, the game has that gravity
# from its first pass, its recording says so, and a headless replay of the
# recording passes through the same states as the window did. A file of
# kept options that is damaged is passed over with one line, and a game
# played back starts as it was recorded, whatever is kept.
#
# usage: run_options_test.sh GAME DATA_DIR WORK_DIR
# Exits 77, which fails the test, when Xvfb or xdotool is missing.
set -u

game=$1
data=$2
work=$3

. "$(dirname "$0")/xvfb.sh"
window_test_start options_test "xvfb xdotool" Xvfb xdotool
kept="$XDG_CONFIG_HOME/zavid/options"

at() { # screen pixel X Y to a window position (the picture fills the 4:3 window)
  xdotool mousemove --window "$win" $(($1 * WIDTH / 320 + 1)) $(($2 * HEIGHT / 200 + 1))
}
click_at() {
  at "$1" "$2"
  sleep 0.4
  xdotool click 1
  sleep 0.9
}
# start NAME [OPTION...]: the game in a window with its state log named
# NAME (and its recording, unless it plays one back), past the title.
start() {
  _run=$1
  shift
  _record="--record=$work/$_run.rec"
  [ "${1:-}" = --playback ] && _record=--no-pause
  "$game" --data . --no-pause --seed 7 "$_record" --state-log "$work/$_run.jsonl" \
    "$@" >"$work/$_run.log" 2>&1 &
  game_pid=$!
  wait_for_window
  sleep 1
  xdotool key space
  sleep 1
}

# The main menu's line 6 opens the options (rows: docs/data.md); the
# gravity (line 3) is stepped up five times with the right arrow key while
# the pointer highlights it, and Apply (line 6) takes it.
start first
click_at 160 115
at 160 90
sleep 0.4
for _ in 1 2 3 4 5; do
  xdotool key Right
  sleep 0.2
done
click_at 160 120
title=$(xdotool getwindowname "$win")
case "$title" in
  *'options applied and kept for your next game'*) ;;
  *) fail "the title bar does not say the options are kept: '$title'" ;;
esac
close_game
grep -q '"gravity":0.15,' "$work/first.jsonl" ||
  fail "the gravity was not applied in the first game (see $work/first.jsonl)"
[ "$(grep -v '^#' "$kept" 2>/dev/null)" = "25 7 15" ] ||
  fail "the options applied are not kept in $kept: '$(cat "$kept" 2>&1)'"
grep -q '^# options' "$work/first.rec" &&
  fail "the first game started on the menu file's options, yet its recording has an options line"

# Started again: the kept options from the first pass, in the recording's
# head, and a replay of it goes the same way.
start second
sleep 1
close_game
first_pass=$(head -n 1 "$work/second.jsonl")
case "$first_pass" in
  *'"gravity":0.15,'*'"custom_quob_count":25,'*) ;;
  *) fail "the second game did not start on the kept options: '$(echo "$first_pass" | cut -c1-400)'" ;;
esac
sed -n 4p "$work/second.rec" | grep -qx '# options 25 7 15' ||
  fail "line 4 of $work/second.rec is not '# options 25 7 15'"
end=$(sed -n 's/^# end //p' "$work/second.rec")
"$game" --headless --data . --input "$work/second.rec" --until-ms "$end" \
  --state-log "$work/replay.jsonl" >"$work/replay.log" 2>&1 || fail "replay failed (see $work/replay.log)"
cmp -s "$work/second.jsonl" "$work/replay.jsonl" ||
  fail "the replay went another way: $(cmp "$work/second.jsonl" "$work/replay.jsonl" 2>&1) ($work)"

# A game played back starts as it was recorded: the first game's own options.
start played --playback "$work/first.rec"
sleep 1
close_game
head -n 1 "$work/played.jsonl" | grep -q '"gravity":0.1,' ||
  fail "the game played back took the kept options (see $work/played.jsonl)"

# A damaged file is passed over, said in one line, and the game starts.
printf '25 7 99\n' >"$kept"
start damaged
close_game
head -n 1 "$work/damaged.jsonl" | grep -q '"gravity":0.1,' ||
  fail "the out-of-range options were taken (see $work/damaged.jsonl)"
[ "$(grep -c 'options kept in .* are not used' "$work/damaged.log")" = 1 ] ||
  fail "no one line said the kept options are not used (see $work/damaged.log)"
echo "options_test: applied, kept, started on and replayed; a damaged file passed over"
exit 0

#!/bin/sh
# The whole game with a mouse alone (and a few digits typed), in a real
# window under Xvfb, read back from the window run's state log: a click
# passes the title, the challenge's prompt, the results, the time trial's
# prompt and its end; eight right clicks 150 ms apart step an option eight
# times; "4817" typed on the wave-code screen sets the code; and once a
# wave has ended, Apply changes the gravity.
#
# usage: run_mouse_alone_test.sh ZAVID DATA_DIR WORK_DIR
# Exits 77, which fails the test, when Xvfb or xdotool is missing.
set -u
zavid=$1
data=$2
work=$3
. "$(dirname "$0")/xvfb.sh"
window_test_start mouse_alone_test "xvfb xdotool" Xvfb xdotool
log="$work/window.jsonl"
"$zavid" --data . --no-pause --state-log "$log" >"$work/game.log" 2>&1 &
game_pid=$!
wait_for_window

at() { # screen pixel X Y to a window position (the picture fills the 4:3 window)
  xdotool mousemove --window "$win" $(($1 * WIDTH / 320 + 1)) $(($2 * HEIGHT / 200 + 1))
}
# The last line of each menu, which centres it: line k is at row
# 10k - 5 last + 95.
last_line() {
  case $1 in
    1) echo 9 ;; 2) echo 6 ;; 3) echo 2 ;; 5) echo 8 ;; 6) echo 7 ;; 7) echo 4 ;; 8) echo 7 ;; 9) echo 8 ;;
    10) echo 7 ;; 11) echo 10 ;;
  esac
}
# point MENU LINE: the pointer on that line's middle.
point() {
  at 160 $((10 * $2 - 5 * $(last_line "$1") + 100))
  sleep 0.3
}
# pick MENU LINE: a left click on the line, once the menu takes clicks.
pick() {
  point "$1" "$2"
  sleep 0.5
  xdotool click 1
  sleep 0.3
}
# see PATTERN WHAT: waits (up to 30 s) for a pass whose state-log line
# matches the extended regular expression.
see() {
  _i=0
  until tail -n 3 "$log" 2>/dev/null | grep -Eq "$1"; do
    _i=$((_i + 1))
    [ $_i -gt 300 ] && fail "$2 (the last pass: $(tail -n 1 "$log" | cut -c1-400))"
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended early (see $work/game.log)"
    sleep 0.1
  done
}
mode() { echo "\"game_mode\":$1,"; }
menu() { echo "\"menu_id\":$1,"; }

# A click passes the title.
sleep 1
at 160 100
xdotool click 1
see "$(mode 1).*$(menu 1)" "a click passes the title"

# A challenge of one quob: its size typed in the options and applied.
pick 1 6
see "$(menu 5)" "the options open"
point 5 1
xdotool type 1
sleep 0.3
pick 5 6
pick 5 8
see "\"custom_quob_count\":1," "one quob typed and applied"
pick 1 2
see "$(menu 2)" "the challenge menu opens"
pick 2 4
sleep 0.5
xdotool click 1 # the prompt
see "$(mode 3)" "a click passes the challenge's prompt"
sleep 0.5
xdotool click 1 # the quob
see "\"finish_phase\":2," "the challenge's quob is gone"
sleep 6
xdotool click 1 # the results
see "$(mode 1).*$(menu 1)" "a click passes the results"

# A time trial of two seconds, lost.
sleep 0.5
pick 1 4
see "$(menu 6)" "the time-trial menu opens"
point 6 3
xdotool type 2
sleep 0.3
pick 6 5
sleep 0.5
xdotool click 1 # the prompt
see "$(mode 4)" "a click passes the time trial's prompt"
sleep 3
xdotool click 1 # the end of the trial
see "$(mode 1).*$(menu 1)" "a click passes the end of the time trial"

# Eight right clicks 150 ms apart on the gravity line: 10 to 18.
pick 1 6
see "$(menu 5)" "the options open again"
point 5 3
sleep 0.4
xdotool click --repeat 8 --delay 150 3
sleep 0.5
see 'Gravity/\\\\1-30:18' "eight right clicks step gravity eight times"

# "4817" typed on the wave-code screen.
pick 5 8
pick 1 5
see "$(menu 7)" "the waves menu opens"
pick 7 2
see "$(menu 10)" "the wave-code menu opens"
point 10 1
xdotool type --delay 150 4817
see 'digit/\\\\0-9:4.*digit/\\\\0-9:8.*digit/\\\\0-9:1.*digit/\\\\0-9:7' "4817 typed sets the code"

# Wave 1 played out (the button held calls its quobs), then Apply.
pick 10 7
pick 7 1
see "$(menu 9)" "the first wave is briefed"
pick 9 6
see "$(mode 5)" "the first wave starts"
at 160 100
xdotool mousedown 1
see "$(mode 1).*$(menu 8)" "the wave ends"
xdotool mouseup 1
sleep 2.5
pick 8 7
see "$(menu 1)" "back at the main menu after the wave"
pick 1 6
point 5 3
xdotool click 3
sleep 0.5
pick 5 6
see "\"gravity\":0.19," "Apply after an ended wave changes gravity"

kill -0 "$game_pid" 2>/dev/null || fail "the game ended early (see $work/game.log)"
close_game
echo "mouse_alone_test: $(wc -l <"$log") passes: every wait passed by a click, clicks stepped, digits typed, Apply applied"
exit 0

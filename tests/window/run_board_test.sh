#!/bin/sh
# The window and a real online table (quobs-board on 127.0.0.1, started
# here): a recorded wave game played back in the window with --board ends
# with its name entered, is sent in the background under the player's key
# (made then, in the configuration folder), and its rank and the entries
# around it come back on standard error, the rank in the title too. With the table stopped the same game
# ends as usual, the window stays live and the game waits in the save
# folder; a start with a table that answers a byte every 8 s is under way
# sending it when its window closes, ends at once and keeps it; the next
# start, with the table up again, sends it. With --daily the game starts on
# the seed the table names for today and says which game to choose.
#
# usage: run_board_test.sh ZAVID DATA_DIR WORK_DIR QUOBS_BOARD GAME_SCRIPT SLOW_TABLE
# Exits 77, which fails the test, when Xvfb or xdotool is missing.
set -u

zavid=$1
data=$2
work=$3
board=$4
game=$5
slow_table=$6

. "$(dirname "$0")/xvfb.sh"
window_test_start board_test "xvfb xdotool" Xvfb xdotool
board_pid=
slow_pid=
trap 'window_test_cleanup "$board_pid" "$slow_pid"' EXIT

# start_board LOG: the table on a free port, its SQLite file kept across
# restarts; sets board_pid and url. The game played back is a program's
# (its events fall between the game's reads), so the table holds no flag
# for an operator.
start_board() {
  "$board" --host 127.0.0.1 --port 0 --db "$work/board.sqlite" --data "$data" \
    --hold-flags none >"$1" 2>"$1.err" &
  board_pid=$!
  url=$(served_at "$1" quobs-board) || fail "quobs-board did not start (see $1.err)"
}
# served_at LOG NAME: the URL of NAME's line "NAME: serving on URL" in LOG,
# once it is there (non-zero after 10 s without it).
served_at() {
  _i=0
  until grep -q "^$2: serving on http://" "$1" 2>/dev/null; do
    _i=$((_i + 1))
    [ $_i -gt 100 ] && return 1
    sleep 0.1
  done
  sed -n "s#^$2: serving on \\(http://[^ ]*\\)\$#\\1#p" "$1"
}
stop_board() {
  kill "$board_pid" 2>/dev/null
  wait "$board_pid" 2>/dev/null
  board_pid=
}
# wait_for_line FILE PATTERN SECONDS: until a line of FILE matches.
wait_for_line() {
  _i=0
  until grep -q "$2" "$1" 2>/dev/null; do
    _i=$((_i + 1))
    [ $_i -gt $(($3 * 10)) ] && return 1
    kill -0 "$game_pid" 2>/dev/null || return 1
    sleep 0.1
  done
}

cp "$game" "$work/game.rec"
unsent="$work/run/unsent"

# 1. The table up: the game's entry is sent and ranked.
start_board "$work/board1.log"
"$zavid" --data . --no-pause --board "$url" --playback "$work/game.rec" >"$work/game1.log" 2>&1 &
game_pid=$!
wait_for_window
wait_for_line "$work/game1.log" "on the online table" 90 ||
  fail "no rank on standard error (see $work/game1.log, $work/board1.log.err)"
grep -q "is 1st on the online table" "$work/game1.log" ||
  fail "the game was not ranked 1st: $(grep 'online table' "$work/game1.log")"
title=$(xdotool getwindowname "$win")
case "$title" in
  *"online table: 1st place"*) ;;
  *) fail "the window title does not show the rank: '$title'" ;;
esac
wait_for_line "$work/game1.log" "<- your game" 30 ||
  fail "no lines of the player's place after the rank (see $work/game1.log)"
close_game
# The key that keeps the player's names: made with the first game sent,
# readable by its owner alone, and sent with every game.
key="$XDG_CONFIG_HOME/zavid/board.key"
[ -f "$key" ] || fail "no $key after a game was sent"
[ "$(stat -c %a "$key")" = 600 ] || fail "$key has mode $(stat -c %a "$key"), not 600"
grep -Eqx '[0-9a-f]{64}' "$key" || fail "$key holds no key: $(cat "$key")"
echo "board_test: sent and ranked: $(grep -A8 'online table' "$work/game1.log")"

# 2. The table stopped: the game ends as usual and waits in the save folder.
stop_board
"$zavid" --data . --no-pause --board "$url" --playback "$work/game.rec" >"$work/game2.log" 2>&1 &
game_pid=$!
wait_for_window
wait_for_line "$work/game2.log" "cannot be reached" 90 ||
  fail "no word on standard error that the table cannot be reached (see $work/game2.log)"
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "the game ended when the table could not be reached"
close_game
kept=$(ls "$unsent"/*.rec 2>/dev/null | wc -l)
[ "$kept" -eq 1 ] || fail "$kept games wait in $unsent, not 1"

# 3. A table that answers a byte every 8 s: the kept game is on its way
# when the window closes. The game ends at once, and the game stays.
"$slow_table" >"$work/slow.log" 2>&1 &
slow_pid=$!
slow_url=$(served_at "$work/slow.log" slow_table) || fail "slow_table did not start (see $work/slow.log)"
"$zavid" --data . --no-pause --board "$slow_url" >"$work/game_slow.log" 2>&1 &
game_pid=$!
wait_for_window
wait_for_line "$work/slow.log" "a client connected" 30 ||
  fail "the kept game was not sent at the start (see $work/game_slow.log)"
closing=$(date +%s%N)
close_game
closed_ms=$((($(date +%s%N) - closing) / 1000000))
kill "$slow_pid" 2>/dev/null
wait "$slow_pid" 2>/dev/null
slow_pid=
[ "$closed_ms" -lt 3000 ] ||
  fail "the game took $closed_ms ms to end with a game on its way to a slow table"
grep -q "was still answering when the game closed; the game waits" "$work/game_slow.log" ||
  fail "no word that the game on its way waits (see $work/game_slow.log)"
kept=$(ls "$unsent"/*.rec 2>/dev/null | wc -l)
[ "$kept" -eq 1 ] || fail "$kept games wait in $unsent after the slow table, not 1"
echo "board_test: closed in $closed_ms ms with a game on its way to a slow table"

# 4. The next start, with the table up again, sends the kept game at once.
start_board "$work/board3.log"
"$zavid" --data . --no-pause --board "$url" >"$work/game3.log" 2>&1 &
game_pid=$!
wait_for_window
wait_for_line "$work/game3.log" "on the online table" 30 ||
  fail "the kept game was not sent at the next start (see $work/game3.log, $work/board3.log.err)"
close_game
left=$(ls "$unsent"/*.rec 2>/dev/null | wc -l)
[ "$left" -eq 0 ] || fail "$left games still wait in $unsent after they were sent"
stop_board
echo "board_test: the kept game went at the next start: $(grep 'online table' "$work/game3.log")"

# 5. Today's game: a table with a secret names it; --daily starts on its
# seed and says which game to choose, on standard error and in the title.
printf 'the window test secret for the daily game\n' >"$work/daily.secret"
"$board" --host 127.0.0.1 --port 0 --db "$work/board.sqlite" --data "$data" \
  --daily-secret-file "$work/daily.secret" >"$work/board4.log" 2>"$work/board4.log.err" &
board_pid=$!
url=$(served_at "$work/board4.log" quobs-board) || fail "quobs-board did not start (see $work/board4.log.err)"
seed=$(curl -s "${url%/}/api/daily" | sed -n 's/.*"seed":\([0-9]*\).*/\1/p')
[ -n "$seed" ] || fail "the table names no daily game"
"$zavid" --data . --no-pause --board "$url" --daily --record "$work/daily.rec" >"$work/game4.log" 2>&1 &
game_pid=$!
wait_for_window
grep -q "^zavid: today's game ([0-9-]*): choose .* in the menu" "$work/game4.log" ||
  fail "no line naming today's game (see $work/game4.log)"
case "$(xdotool getwindowname "$win")" in
  *"today's game"*) ;;
  *) fail "the window title does not name today's game: '$(xdotool getwindowname "$win")'" ;;
esac
close_game
head -1 "$work/daily.rec" | grep -qx "# seed $seed" ||
  fail "today's game was not played on the day's seed $seed: $(head -1 "$work/daily.rec")"
stop_board
echo "board_test: $(grep "today's game" "$work/game4.log")"
exit 0

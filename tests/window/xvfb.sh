# Sourced by the window tests. start_xvfb DIR starts an Xvfb screen on a
# display number the server picks for itself (-displayfd), so window tests
# running side by side never land on the same screen; it sets DISPLAY and
# xvfb_pid, leaves the server's log in DIR/xvfb.log, and returns once the
# server takes connections (non-zero when it does not start).
# The server never resets (-noreset): by default an X server starts afresh
# when its last client leaves, and drops a client that connects meanwhile,
# as the game does when it starts right after an xdotool call or after the
# game before it has closed.
start_xvfb() {
  rm -f "$1/xvfb.display"
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp \
    3>"$1/xvfb.display" >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  _i=0
  until [ -s "$1/xvfb.display" ]; do
    _i=$((_i + 1))
    if [ $_i -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  DISPLAY=":$(head -n 1 "$1/xvfb.display")"
  export DISPLAY
}

# window_test_start NAME PACKAGES TOOL... does what every window test does
# first: fails (exit 77) when a tool is missing, makes a fresh $work with the
# data copied into $work/run (and enters it), sets up fail() and the cleanup
# of $game_pid and the X server, starts Xvfb and keeps the game's files
# inside $work. Needs $work and $data set.
window_test_start() {
  _name=$1 _packages=$2
  shift 2
  for _tool in "$@"; do
    if ! command -v "$_tool" >/dev/null 2>&1; then
      echo "$_name: $_tool not found (Debian packages: $_packages); the test cannot run"
      exit 77
    fi
  done
  rm -rf "$work"
  mkdir -p "$work/run" "$work/config" "$work/share" "$work/shots"
  cp "$data"/* "$work/run/" 2>/dev/null
  cd "$work/run" || exit 1
  xvfb_pid=
  game_pid=
  trap window_test_cleanup EXIT
  start_xvfb "$work" || fail "Xvfb did not start (see $work/xvfb.log)"
  export SDL_AUDIODRIVER=dummy
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share" HOME="$work"
}
# wait_for_window waits (up to 10 s) for the game started as $game_pid to
# open its window, and fails when none appears or the game ends first. It
# sets win to the window's id and X, Y, WIDTH, HEIGHT to its geometry.
wait_for_window() {
  win=
  _i=0
  while [ -z "$win" ]; do
    win=$(xdotool search --name '^Quobs' 2>/dev/null | head -n 1)
    _i=$((_i + 1))
    [ $_i -gt 100 ] && fail "no game window appeared (see $work/game.log)"
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended early (see $work/game.log)"
    sleep 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$win")"
}
# close_game closes the game's window (SDL takes SIGTERM as the window being
# closed), waits for the game to end and fails unless it ends with status 0.
# A game that has not ended after QUOBS_CLOSE_SECONDS (60 by default: a
# loaded machine or a sanitizer build shuts down slowly) is killed and fails.
close_game() {
  kill -TERM "$game_pid" 2>/dev/null
  (
    trap 'kill "$_sleep" 2>/dev/null; exit 0' TERM
    sleep "${QUOBS_CLOSE_SECONDS:-60}" &
    _sleep=$!
    wait "$_sleep" && kill -KILL "$game_pid" 2>/dev/null
  ) >/dev/null 2>&1 &
  _watch=$!
  wait "$game_pid"
  _status=$?
  kill -TERM "$_watch" 2>/dev/null
  wait "$_watch" 2>/dev/null
  game_pid=
  case $_status in
    0) ;;
    137) fail "the game did not end within ${QUOBS_CLOSE_SECONDS:-60} s of its window being closed (see $work/game.log)" ;;
    *) fail "the game ended with status $_status (see $work/game.log)" ;;
  esac
}
# window_test_cleanup [PID...] ends the game, the X server and the other
# processes named (each test's own servers), then waits for them: one left
# running would hold the wait, and the test, until its time-out.
window_test_cleanup() {
  for _pid in "$game_pid" "$xvfb_pid" "$@"; do
    [ -n "$_pid" ] && kill "$_pid" 2>/dev/null
  done
  wait 2>/dev/null
}
fail() {
  echo "$_name: $*"
  exit 1
}

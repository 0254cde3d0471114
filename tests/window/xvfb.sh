# Sourced by the window tests. start_xvfb DIR starts an Xvfb screen on a
# display number the server picks for itself (-displayfd), so window tests
# running side by side never land on the same screen; it sets DISPLAY and
# xvfb_pid, leaves the server's log in DIR/xvfb.log, and returns once the
# server takes connections (non-zero when it does not start).
start_xvfb() {
  rm -f "$1/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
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

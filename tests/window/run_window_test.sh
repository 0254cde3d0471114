#!/bin/sh
# The game in a real window under Xvfb: full screen and back, pass the
# title with a key, point at
# "How to play" in the main menu, click it, and compare a screenshot of the
# window with headless screenshots of the same moment. The window must look
# like the headless run that clicked, and clearly less like the one that did
# not: so the window shows the game and the game reacts to the window.
#
# usage: run_window_test.sh GAME DATA_DIR WORK_DIR
# Exits 77, which fails the test, when Xvfb or the picture tools are missing.
set -u

game=$1
data=$2
work=$3

. "$(dirname "$0")/xvfb.sh"
window_test_start window_test "xvfb xdotool x11-apps netpbm" Xvfb xdotool xwd xwdtopnm pngtopnm pamcut pamscale pamdepth pnmpsnr
"$game" --data . --no-pause >"$work/game.log" 2>&1 &
game_pid=$!

wait_for_window
# X, Y, WIDTH, HEIGHT of the window; the picture is the largest 4:3
# rectangle within it, centred.
if [ $((WIDTH * 3)) -le $((HEIGHT * 4)) ]; then
  pw=$WIDTH
  ph=$(((WIDTH * 3 + 2) / 4))
else
  ph=$HEIGHT
  pw=$(((HEIGHT * 4 + 1) / 3))
fi
px=$(((WIDTH - pw) / 2))
py=$(((HEIGHT - ph) / 2))
echo "window_test: window $win at $X,$Y, ${WIDTH}x$HEIGHT, picture ${pw}x$ph at +$px+$py"

# Screen pixel (160, 125) is on "How to play", line 7 of the main menu.
point_x=$((px + (160 * pw + pw / 2) / 320))
point_y=$((py + (125 * ph + ph / 2) / 200))

# Full screen and back first (Alt+Enter twice): with no window manager the
# window must still show the whole picture afterwards.
sleep 0.5
xdotool mousemove --window "$win" 20 20
xdotool key alt+Return
sleep 0.5
xdotool key alt+Return
sleep 0.5
xdotool mousemove --window "$win" 20 20
xdotool key Return # past the title
sleep 1.5
xdotool mousemove --window "$win" "$point_x" "$point_y"
sleep 0.8
xdotool click 1
sleep 1.5
kill -0 "$game_pid" 2>/dev/null || fail "the game ended early (see $work/game.log)"
xwd -root -silent | xwdtopnm 2>/dev/null >"$work/root.ppm" || fail "xwd failed"
pamcut -left $((X + px)) -top $((Y + py)) -width "$pw" -height "$ph" "$work/root.ppm" |
  pamscale -width 80 -height 50 | pamdepth 255 >"$work/window.ppm" ||
  fail "cannot cut the window picture"
# The window closed: the game must end cleanly.
close_game

# The same moments headless: enter at 1.5 s, the pointer on the line at
# 3 s, a click at 3.8 s (or none), the screenshot at 5.3 s.
cat >"$work/clicked.txt" <<EOF
0 mouse 6 5 0
1500 key enter
3000 mouse 160 125 0
3800 mouse 160 125 1
3850 mouse 160 125 0
EOF
grep -v 3800 "$work/clicked.txt" | grep -v 3850 >"$work/not_clicked.txt"
for run in clicked not_clicked; do
  "$game" --headless --data . --input "$work/$run.txt" --until-ms 5300 \
    --shot "end:$work/$run.png" >"$work/$run.log" 2>&1 || fail "headless run failed (see $work/$run.log)"
  pngtopnm "$work/$run.png" | pamscale -width 80 -height 50 >"$work/$run.ppm" ||
    fail "cannot read $work/$run.png"
done

# PSNR over the three colour planes (netpbm's "-machine" gives numbers only).
psnr() {
  pnmpsnr -rgb -machine "$1" "$2" 2>/dev/null | awk '{ s = 0; for (i = 1; i <= NF; i++) s += ($i == "inf" ? 99 : $i); print s / NF }'
}
same=$(psnr "$work/window.ppm" "$work/clicked.ppm")
other=$(psnr "$work/window.ppm" "$work/not_clicked.ppm")
echo "window_test: PSNR against the headless run that clicked $same dB, that did not $other dB"
awk -v s="$same" -v o="$other" 'BEGIN { exit !(s >= 20 && s >= o + 3) }' ||
  fail "the window does not show what the headless game shows (pictures in $work)"
echo "window_test: the window shows the game and reacts to the pointer and the keyboard"
exit 0

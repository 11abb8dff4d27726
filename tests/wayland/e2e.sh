#!/usr/bin/env bash
# The program on a Wayland desktop as a user meets it, run in a headless sway by session.sh: a
# terminal (a native Wayland window) full screen on the desktop, the strip above it, a touch
# that brings the board up over the terminal's real picture, a pencil line, a full-screen
# screenshot with the terminal and the ink in it, Esc through the keyboard, --board from a
# shell; on two outputs the second output's strip.
#   e2e.sh PROGRAM VIRTUAL-INPUT
set -euo pipefail
program="$1"
input_tool="$2"
: "${WAYLAND_DISPLAY:?run through session.sh}"
# shellcheck source=../support/steps.sh
source "$(dirname "$0")/../support/steps.sh"
cleanup_more() { exec 7>&- 2>/dev/null || true; }

fail() {
  echo "FAILED: $*" >&2
  grim "$work/last-screen.png" 2>/dev/null &&
    cp "$work/last-screen.png" "${KIVO_E2E_SHOTS:-/tmp}/kivo-wayland-e2e-failure.png" 2>/dev/null &&
    echo "screen: ${KIVO_E2E_SHOTS:-/tmp}/kivo-wayland-e2e-failure.png" >&2
  [ -f "$work/program.log" ] && sed 's/^/program: /' "$work/program.log" >&2
  exit 1
}

shot() {
  grim "$work/screen.png"
  shot_scale="$scale"
}
keep() { [ -z "${KIVO_E2E_SHOTS:-}" ] || cp "$work/screen.png" "$KIVO_E2E_SHOTS/wayland-$1.png" 2>/dev/null || true; }
# The colour of a pixel of the last shot, as RRGGBB.
# Places are in the desktop's logical pixels; grim's pictures are in the outputs' own, the
# program's screenshots in logical ones.
shot_scale=1
pixel() {
  local x y
  x=$(awk -v v="$1" -v s="$shot_scale" 'BEGIN {print int(v * s)}')
  y=$(awk -v v="$2" -v s="$shot_scale" 'BEGIN {print int(v * s)}')
  convert "$work/screen.png" -crop "1x1+$x+$y" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n1 | tr -d '#'
}
near() { # near X Y RRGGBB: the pixel is within 24 of the colour in each channel
  local c want=$3 i
  c="$(pixel "$1" "$2")"
  for i in 0 2 4; do
    local d=$((16#${c:i:2} - 16#${want:i:2}))
    [ "${d#-}" -le 24 ] || return 1
  done
}
terminal=20A040 red=FF0000 desktop=2060C0
fresh_near() { shot && near "$@"; }
# The board, as XWayland has it (on a wlroots compositor it stands by itself, beside the
# windows sway manages).
board_up() { xdotool search --onlyvisible --class '^TForm_flash$' >/dev/null 2>&1; }
board_down() { ! board_up; }
board_left() {
  local id
  id="$(xdotool search --onlyvisible --class '^TForm_flash$' | head -n1)"
  xdotool getwindowgeometry --shell "$id" | sed -n 's/^X=//p'
}

scale="${KIVO_WAYLAND_SCALE:-1}"
outputs="${KIVO_WAYLAND_OUTPUTS:-1}"
# An output's logical size.
width=$(awk -v s="$scale" 'BEGIN {print int(1920 / s)}')
height=$(awk -v s="$scale" 'BEGIN {print int(1080 / s)}')
centre=$((height / 2))
# Where the terminal shows, where the line goes.
middle=$((width / 2))
low=$((height * 5 / 6))
line_y=$((height * 3 / 4))
line_x=$((width * 2 / 5))
strip=$((centre - 110)) # the strip: 3 x 80 at (0, centre - 150)
# Toolbar buttons: 31 x 30, rows of three, below an 18-pixel caption; the toolbar opens at
# (0, centre - 250) of the board's output.
button() { echo "$((2 + ($1 % 3) * 31 + 15)) $((centre - 250 + 20 + ($1 / 3) * 30 + 15))"; }
# The toolbar opened from the strip, then a button clicked.
click_button() {
  local xy
  read -r -a xy <<<"$(button "$1")"
  pointer move 1 "$strip"
  pointer move 2 $((strip + 2))
  sleep 0.5
  pointer move 50 $((strip + 10))
  pointer move "${xy[0]}" "${xy[1]}"
  sleep 0.3
  pointer press
  pointer release
}

step "a terminal on the desktop"
# With a command of its own: the test user has no login shell.
foot -o "colors.background=${terminal,,}" sleep 600 >"$work/foot.log" 2>&1 &
pids+=($!)
until_true 20 fresh_near "$middle" "$low" "$terminal" || fail "no terminal"
# Full screen, as a slide show is: the strip stands above it.
swaymsg '[app_id="foot"] fullscreen enable' >/dev/null

step "a pointer and a keyboard"
mkfifo "$work/input"
"$input_tool" "$((width * outputs))" "$height" <"$work/input" >"$work/input.log" 2>&1 &
pids+=($!)
exec 7>"$work/input"
until_true 10 grep -q ready "$work/input.log" || fail "no virtual input: $(cat "$work/input.log")"
pointer() { echo "$*" >&7; }
key() { echo "key $1" >&7; }
pointer move "$middle" "$low"

step "the program, with a strip at the left edge of each output"
mkdir -p "$work/app"
cp "$program" "$work/app/kivo-whiteboard"
# A state folder of this run's: pages a killed run kept would be offered back at the next start.
export XDG_STATE_HOME="$work/state"
"$work/app/kivo-whiteboard" >"$work/program.log" 2>&1 &
pids+=($!)
until_true 30 fresh_near 1 "$strip" "$red" || fail "no red strip at the left edge"
near 4 "$strip" "$red" && fail "the strip is wider than 3 pixels"
for i in $(seq 2 "$outputs"); do
  near $(((i - 1) * width + 1)) "$strip" "$red" || fail "no strip on output $i"
done
keep desktop

step "touching the strip brings the board up over the terminal's real picture"
pointer move 1 "$strip"
pointer move 2 $((strip + 2))
until_true 10 board_up || fail "no board"
sleep 1
shot
keep board
near "$middle" "$low" "$terminal" || fail "the board does not show the terminal (it shows #$(pixel "$middle" "$low"))"

step "a line drawn with the pencil"
pointer move $((line_x - 150)) "$line_y"
pointer press
for dx in -100 -50 0 50 100 150; do pointer move $((line_x + dx)) "$line_y"; done
pointer release
until_true 10 fresh_near "$line_x" "$line_y" "$red" || fail "no red line where the pencil went (#$(pixel "$line_x" "$line_y"))"
keep line

step "full-screen screenshot beside the program, with the terminal and the ink"
click_button 18
until_true 20 eval 'ls "$work"/app/*.jpg >/dev/null 2>&1' || fail "no JPEG beside the program"
sleep 1
jpeg="$(ls "$work"/app/*.jpg | head -n1)"
convert "$jpeg" "$work/screen.png"
shot_scale=1
keep screenshot
identify "$jpeg" | grep -q " ${width}x$height " || fail "the screenshot is not the whole output: $(identify "$jpeg")"
near "$middle" "$low" "$terminal" || fail "the screenshot has no terminal (#$(pixel "$middle" "$low"))"
near "$line_x" "$line_y" "$red" || fail "the screenshot has no ink (#$(pixel "$line_x" "$line_y"))"
key Return # the notice that says where it went
sleep 1

step "Esc through the keyboard goes back to the desktop"
key Escape
until_true 10 board_down || fail "Esc left the board up"

step "--board from a shell brings the board up"
"$work/app/kivo-whiteboard" --board || fail "--board ended with $?"
until_true 10 board_up || fail "--board brought no board"
sleep 1
fresh_near "$middle" "$low" "$terminal" || fail "the board after --board does not show the terminal"
key Escape
until_true 10 board_down || fail "Esc left the board up after --board"
if [ "$outputs" -ge 2 ]; then
  step "the second output's strip brings the board up there, over that output's own picture"
  pointer move $((width + 1)) "$strip"
  pointer move $((width + 2)) $((strip + 2))
  until_true 10 board_up || fail "no board from the second output's strip"
  # The compositor puts it there on its own time.
  until_true 5 eval '[ "$(board_left)" = "$width" ]' || fail "the board stands at x = $(board_left), not on the second output"
  sleep 1
  shot
  keep second-output
  near $((width + middle)) "$low" "$desktop" ||
    fail "the board does not show the second output's desktop (#$(pixel $((width + middle)) "$low"))"
  key Escape
  until_true 10 board_down || fail "Esc left the board up on the second output"
fi
echo "wayland e2e: passed"
